# Precompiled headers for the targets of many batches. Each batch parsed the
# standard library's, Qt's and GoogleTest's headers anew, half or more of its
# front end's time: with the target's common headers built once and loaded by
# each batch, a batch of the document model compiles in about four fifths of
# the time, with GCC as with clang. A target of two or three batches would
# spend on its header what its batches save; those parse theirs as before.
option(MATTORA_PRECOMPILED_HEADERS "Precompile the common headers of the larger targets" ON)

set(mattora_pch_std
  <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <limits> <memory>
  <mutex> <optional> <string> <thread> <utility> <vector>)
set(mattora_pch_core
  <QByteArray> <QDebug> <QDir> <QFile> <QFileInfo> <QHash> <QObject> <QString> <QStringList>
  <QTimer> <QUuid>)
set(mattora_pch_gui <QColor> <QImage> <QPainter> <QTransform>)
set(mattora_pch_xml <QDomElement> <QXmlStreamWriter>)
set(mattora_pch_widgets
  <QAction> <QApplication> <QBoxLayout> <QGridLayout> <QLabel> <QMouseEvent> <QWidget>)
set(mattora_pch_gtest <gtest/gtest.h>)
set(mattora_pch_qtest <QSignalSpy> <QTemporaryDir> <QTest>)

# mattora_precompile(target set...): the target's batches start from the
# named header sets (std, core, gui, xml, widgets, gtest, qtest).
function(mattora_precompile target)
  if(NOT MATTORA_PRECOMPILED_HEADERS OR NOT TARGET ${target})
    return()
  endif()
  set(headers "")
  foreach(set ${ARGN})
    list(APPEND headers ${mattora_pch_${set}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
  # clang stamps a precompiled header with its build time, which would make
  # every batch that loads it a new input to the compiler cache.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# After every target exists.
function(mattora_precompile_targets)
  mattora_precompile(mattora_imaging std)
  mattora_precompile(mattora_app std core gui xml)
  foreach(library base widgets canvas panels media shell)
    mattora_precompile(mattora_ui_${library} std core gui widgets)
  endforeach()
  mattora_precompile(mattora_imaging_tests std core gtest)
  mattora_precompile(mattora_app_tests std core gui xml gtest)
  mattora_precompile(mattora_bench std core gui widgets)
endfunction()
