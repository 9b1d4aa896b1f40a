target_sources(plotwyn-core PRIVATE
  session/ReceivePump.cpp
  session/ReceivePump.h
  session/Session.cpp
  session/Session.h
)
