target_sources(plotwyn-platform PRIVATE
  serial/LineRate.cpp
  serial/Port.cpp
  serial/PortLock.cpp
  serial/PortDiscovery.cpp
  serial/PortDoctor.cpp
  serial/DialogSelection.h
  serial/SerialThread.cpp
)
