target_sources(plotwyn-platform PRIVATE
  serial/LineRate.cpp
  serial/Line.cpp
  serial/Line.h
  serial/Port.cpp
  serial/PortLock.cpp
  serial/PortDiscovery.cpp
  serial/PortDoctor.cpp
  serial/DialogSelection.h
  serial/SerialThread.cpp
)
