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

# A bad speed or line setting on the terminal's command line: one line, status 2, no window.
add_test(NAME command_line.bad_arguments
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tools/BadArguments.sh $<TARGET_FILE:plotwyn64>)
