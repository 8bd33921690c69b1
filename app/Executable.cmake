qt_add_executable(kadrelino app/main.cpp)
target_compile_options(kadrelino PRIVATE ${KD_WARNING_FLAGS})
target_link_libraries(kadrelino PRIVATE kd_app)
