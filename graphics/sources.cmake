target_sources(plotwyn-core PRIVATE
  graphics/GfxLayer.cpp
  graphics/GfxInterpreter.cpp
)
# The pixel loops are short and store-bound: where they fall against cache-line boundaries
# moved line drawing by a quarter from one unrelated change to the next. Aligning them keeps
# the speed the same from build to build.
set_source_files_properties(graphics/GfxLayer.cpp PROPERTIES COMPILE_OPTIONS
  "-falign-functions=64;-falign-loops=64")
