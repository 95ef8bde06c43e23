# Which sources of a batched (unity) target must still compile on their own.
#
# A file that defines a single-header library's implementation macro (FOO_IMPLEMENTATION)
# emits that library's definitions; two of them in one batch would define them twice, and
# the macro would leak into the files batched after it. Such files are found by reading
# them, so a new one needs no list kept by hand. So does a file that switches a warning off
# for itself with a diagnostic pragma: in a batch the pragma would reach the files after it,
# and miss what the files before it had already included.
function(game_unity_isolate_implementations target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(src IN LISTS sources)
    if(src MATCHES "^\\$<" OR NOT src MATCHES "\\.(cpp|cc|cxx|c)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${src}")
      set(src "${source_dir}/${src}")
    endif()
    file(STRINGS "${src}" defines REGEX "^[ \t]*#[ \t]*define[ \t]+[A-Z0-9_]+_IMPLEMENTATION")
    file(STRINGS "${src}" pragmas REGEX "^[ \t]*#[ \t]*pragma[ \t]+(clang|GCC)[ \t]+diagnostic")
    if(defines OR pragmas)
      set_source_files_properties("${src}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
