pyrovant_add_bench(d2d_paint SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_d2d_paint.cpp LIBS pv_view)
