target_sources(plotwyn-core PRIVATE
  graphics/GfxLayer.cpp
  graphics/GfxInterpreter.cpp
)
