pyrovant_add_fuzzer(camlink_receivers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/camlink_receivers_fuzz.cpp LIBS irvex pv_os)
