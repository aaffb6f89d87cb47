pyrovant_add_bench(pipeline SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_pipeline.cpp LIBS pv_camera pv_core glomkit camsim_lib)
