# Unity builds (ZYK_UNITY): every target compiles its sources in batches, one
# translation unit per batch, which cuts a clean build by about half. It is how
# the test script builds; an everyday build keeps one unit per file, which
# rebuilds less after a small edit.
#
# The files listed in cmake/UnitySeparate.txt keep a unit of their own: they
# define file-local names (helpers, constants in unnamed namespaces) that
# another file of the same target defines too. A new file that clashes in a
# unity build goes on that list.

option(ZYK_UNITY "Compile each target in batches of sources (unity build)" OFF)
if(ZYK_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  # A test fixture in an unnamed namespace is fine in its own file; in a batch
  # that file is an included one, and the compiler warns about it.
  add_compile_options(-Wno-subobject-linkage)
endif()

# zyk_unity_separate(targets...): applies the list of separate files to the
# targets given (where they exist); call once every target is defined.
function(zyk_unity_separate)
  if(NOT ZYK_UNITY)
    return()
  endif()
  set(targets "")
  foreach(t ${ARGN})
    if(TARGET ${t})
      list(APPEND targets ${t})
    endif()
  endforeach()
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/UnitySeparate.txt listed REGEX "^[^#].*\\.(cpp|cc)$")
  set(files "")
  foreach(f ${listed})
    string(STRIP "${f}" f)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${f})
      list(APPEND files ${PROJECT_SOURCE_DIR}/${f})
    endif()
  endforeach()
  if(targets AND files)
    set_source_files_properties(${files} TARGET_DIRECTORY ${targets}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
