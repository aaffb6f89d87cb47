pyrovant_add_bench(snapshot SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_snapshot.cpp LIBS pv_view)
# The overlay texts come from the text library beside the program.
target_compile_definitions(snapshot PRIVATE PYROVANT_PROGRAM_DIR="${PYROVANT_PROGRAM_DIR}/")
add_dependencies(snapshot lindral_eng)
