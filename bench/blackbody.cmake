pyrovant_add_bench(blackbody SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_blackbody.cpp LIBS pv_camera pv_core camsim_lib)
