pyrovant_add_bench(liveview SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_liveview.cpp LIBS pv_view pv_resources glomkit camsim_lib)
add_dependencies(liveview lindral_eng)
