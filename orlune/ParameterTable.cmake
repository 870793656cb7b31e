# Every parameter, declared once (plain C++): the layout, the control snapshot, the render tool, the
# generated params.js and the engine's tests and benchmarks are built from it. Part of every build,
# the engine-only one too.
add_library(orlune_parameter_table STATIC ${CMAKE_CURRENT_LIST_DIR}/ParameterTable.cpp)
target_include_directories(orlune_parameter_table PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(orlune_parameter_table PUBLIC orlune_dsp)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(orlune_parameter_table PRIVATE -Wall -Wextra)
endif()
