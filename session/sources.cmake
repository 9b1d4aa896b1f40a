target_sources(plotwyn-core PRIVATE
  session/CommandLine.cpp
  session/CommandLine.h
  session/ReceivePump.cpp
  session/Reconnect.cpp
  session/Reconnect.h
  session/ReceivePump.h
  session/Session.cpp
  session/Session.h
)
