target_sources(plotwyn-core PRIVATE
  serial/Clock.cpp
  serial/Link.cpp
)
target_sources(plotwyn-platform PRIVATE
  serial/Port.cpp
  serial/PortDiscovery.cpp
  serial/SerialThread.cpp
)
