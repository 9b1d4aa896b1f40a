target_sources(plotwyn-core PRIVATE
  settings/Config.cpp
  settings/Config.h
  settings/FontPreview.cpp
  settings/FontPreview.h
  settings/GridLimits.h
  settings/Options.cpp
  settings/Options.h
  settings/PaletteRules.h
  settings/SafeSave.cpp
  settings/SafeSave.h
)
