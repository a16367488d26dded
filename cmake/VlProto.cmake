# Protocol-buffer schemas: every schema is generated once, in the folder of
# the subsystem that owns it, into one shared library that all users link.
#
# vl_proto_library(<name> PROTOS <a.proto> ... [DEPS <other proto libraries>])
#
#   - The generated code lands in <build>/<folder>/<name>_gen; users include
#     "<schema>.pb.h". The include folder is a SYSTEM folder so generated
#     headers never trip a user's warnings.
#   - Each schema is compiled with its own folder as import root, so its
#     descriptor registers under its bare file name ("vlqv_msg.proto").
#     Schemas importing another library's schema name that library in DEPS;
#     its folder becomes an import root too.
#   - The library is shared with default visibility: the generated classes are
#     the library's interface, and a schema must be registered in the
#     descriptor pool once per process, whatever links it.
#   - It links the full libprotobuf publicly; a schema that wants the lite
#     runtime says so itself (option optimize_for = LITE_RUNTIME).
# GLOBAL, so that every folder linking a schema library sees the runtime.
if(NOT TARGET protobuf::libprotobuf)
  find_package(Protobuf REQUIRED GLOBAL)
endif()

function(vl_proto_library name)
  cmake_parse_arguments(A "" "" "PROTOS;DEPS" ${ARGN})
  if(NOT A_PROTOS)
    message(FATAL_ERROR "vl_proto_library(${name}): no PROTOS given")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_gen)
  file(MAKE_DIRECTORY ${out})

  set(import_args)
  set(import_dirs)
  foreach(dep IN LISTS A_DEPS)
    get_target_property(dep_dirs ${dep} VL_PROTO_IMPORT_DIRS)
    list(APPEND import_dirs ${dep_dirs})
  endforeach()
  foreach(proto IN LISTS A_PROTOS)
    get_filename_component(abs ${proto} ABSOLUTE)
    get_filename_component(dir ${abs} DIRECTORY)
    list(APPEND import_dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES import_dirs)
  foreach(dir IN LISTS import_dirs)
    list(APPEND import_args -I ${dir})
  endforeach()

  set(srcs)
  set(hdrs)
  foreach(proto IN LISTS A_PROTOS)
    get_filename_component(abs ${proto} ABSOLUTE)
    get_filename_component(dir ${abs} DIRECTORY)
    get_filename_component(stem ${abs} NAME_WLE)
    set(cc ${out}/${stem}.pb.cc)
    set(h ${out}/${stem}.pb.h)
    add_custom_command(
      OUTPUT ${cc} ${h}
      COMMAND protobuf::protoc --cpp_out=${out} -I ${dir} ${import_args} ${abs}
      DEPENDS ${abs} protobuf::protoc
      COMMENT "protoc ${stem}.proto"
      VERBATIM)
    list(APPEND srcs ${cc})
    list(APPEND hdrs ${h})
  endforeach()
  # Generated code is not ours to keep warning-free.
  set_source_files_properties(${srcs} PROPERTIES COMPILE_OPTIONS "-w")

  add_library(${name} SHARED ${srcs} ${hdrs})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET default
    VISIBILITY_INLINES_HIDDEN OFF
    VL_PROTO_IMPORT_DIRS "${import_dirs}")
  target_include_directories(${name} SYSTEM PUBLIC ${out})
  target_link_libraries(${name} PUBLIC protobuf::libprotobuf ${A_DEPS})
endfunction()
