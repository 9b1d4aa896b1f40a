target_sources(plotwyn-platform PRIVATE
  serial/Line.cpp
  serial/Line.h
  serial/Port.cpp
  serial/PortDiscovery.cpp
  serial/PortDoctor.cpp
  serial/DialogSelection.h
  serial/SerialThread.cpp
)
