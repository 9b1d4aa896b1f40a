target_sources(plotwyn-core PRIVATE
  settings/Config.cpp
  settings/Config.h
  settings/FontPreview.cpp
  settings/FontPreview.h
  settings/GridLimits.h
  settings/PaletteRules.h
  settings/ScreenFit.cpp
  settings/ScreenFit.h
)
