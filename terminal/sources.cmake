target_sources(plotwyn-core PRIVATE
  terminal/CharMap.cpp
  terminal/TextLayer.cpp
  terminal/GlyphRender.cpp
  terminal/Screen.cpp
  terminal/EscInterpreter.cpp
  terminal/Terminal.cpp
  terminal/ReceivePump.cpp
  terminal/SavedPicture.cpp
)
