target_sources(plotwyn-core PRIVATE
  settings/Config.cpp
  settings/Config.h
)
