find_package(Threads REQUIRED)
if(MATTORA_IMAGING_ONLY)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core)
else()
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Xml Widgets PrintSupport Network Test Concurrent DBus
    Quick WebEngineCore WebEngineWidgets WebChannel)
  # Image files, colour management, metadata, project digests and the
  # monitor profile of X11 desktops.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GraphicsMagick REQUIRED IMPORTED_TARGET GraphicsMagick++)
  pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
  pkg_check_modules(Exiv2 REQUIRED IMPORTED_TARGET exiv2)
  pkg_check_modules(TomCrypt REQUIRED IMPORTED_TARGET libtomcrypt)
  # The monitor profile is read through xcb, which reports a server that
  # hangs up instead of ending the process as Xlib does; Xlib stays for the
  # tests that publish a profile on the root window.
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  # Photos are decoded and exports encoded by the formats' own libraries
  # where they give GraphicsMagick's exact result: its 16-bit pixel cache
  # costs nearly twice as long; GraphicsMagick keeps the rest.
  pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
  pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
  pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
endif()
find_package(GTest REQUIRED)

# Debian's OpenCV CMake package lives in libopencv-dev, which drags in every
# module (VTK included); the library needs three, so they are found directly
# (and the benchmarks OpenCV's image writer, the yardstick of the exports).
find_path(OpenCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(module core imgproc objdetect imgcodecs)
  find_library(OpenCV_${module}_LIBRARY NAMES opencv_${module} REQUIRED)
  if(NOT TARGET OpenCV::${module})
    add_library(OpenCV::${module} UNKNOWN IMPORTED)
    set_target_properties(OpenCV::${module} PROPERTIES
      IMPORTED_LOCATION "${OpenCV_${module}_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${OpenCV_INCLUDE_DIR}")
  endif()
endforeach()

if(MATTORA_BUILD_BENCH AND NOT MATTORA_IMAGING_ONLY)
  find_package(benchmark REQUIRED)
endif()

# Face and eye detection read OpenCV's Haar cascades from the executable's
# folder; they come from Debian's opencv-data package.
find_path(MATTORA_HAARCASCADE_DIR haarcascade_frontalface_alt.xml
  PATHS /usr/share/opencv4/haarcascades /usr/share/opencv/haarcascades REQUIRED)
set(MATTORA_HAARCASCADES
  ${MATTORA_HAARCASCADE_DIR}/haarcascade_frontalface_alt.xml
  ${MATTORA_HAARCASCADE_DIR}/haarcascade_eye_tree_eyeglasses.xml)

function(mattora_copy_cascades target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MATTORA_HAARCASCADES} $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
