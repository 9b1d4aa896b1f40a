target_sources(plotwyn-core PRIVATE
  session/Session.cpp
  session/Session.h
)
