target_sources(plotwyn-platform PRIVATE
  serial/Port.cpp
  serial/PortDiscovery.cpp
  serial/SerialThread.cpp
)
