target_sources(plotwyn-core PRIVATE
  link/BellCounter.h
  link/ByteNames.cpp
  link/ByteNames.h
  link/ByteRing.h
  link/CaptureTap.cpp
  link/CaptureTap.h
  link/Codes.h
  link/Clock.cpp
  link/Clock.h
  link/Link.cpp
  link/Link.h
  link/LinkHost.h
  link/Outlet.cpp
  link/Outlet.h
)
