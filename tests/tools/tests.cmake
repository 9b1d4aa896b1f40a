# Golden screens: each tests/golden/NAME.bin is replayed and its dump compared with NAME.txt.
file(GLOB goldenInputs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/golden/*.bin)
foreach(input ${goldenInputs})
  get_filename_component(name ${input} NAME_WE)
  add_test(NAME golden.${name}
           COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:plotwyn64-replay> -DINPUT=${input}
                   -DOUT_DIR=${CMAKE_CURRENT_BINARY_DIR}/golden-out
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/GoldenScreen.cmake)
  set_tests_properties(golden.${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()
