# The app's QML compiled ahead of time, into the module that ships it.
#
# quel_compile_qml(<target> QRC <file.qrc>...) turns every .qml and .js file that
# the resource files list into byte code in a C++ source of <target>, plus one
# loader that hands those units to the QML engine by resource path. A start then
# loads byte code instead of parsing and compiling the source (about 100 ms on a
# start with an empty cache). The sources stay in the resources: a file without a
# unit is compiled at run time as before. A file that does not compile fails the
# build.
#
# Only byte code, no C++ for bindings: the pages' types are registered at run
# time, so the compiler could type few bindings anyway.
#
# quel_qrc_files(<var> <target>) gives the resource files of <target> and of the
# static libraries it links, however deep.

function(quel_qrc_files out target)
  set(seen "")
  set(todo ${target})
  set(found "")
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(sources ${t} SOURCES)
      get_target_property(dir ${t} SOURCE_DIR)
      foreach(s ${sources})
        if(s MATCHES "\\.qrc$")
          get_filename_component(s ${s} ABSOLUTE BASE_DIR ${dir})
          list(APPEND found ${s})
        endif()
      endforeach()
      get_target_property(links ${t} LINK_LIBRARIES)
      if(links)
        list(APPEND todo ${links})
      endif()
    endif()
    get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND todo ${links})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(quel_compile_qml target)
  cmake_parse_arguments(Q "" "" "QRC" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_qmlcache)
  set(units "")
  set(outputs "")
  set(bundles "")
  set(index 0)
  foreach(qrc ${Q_QRC})
    math(EXPR index "${index} + 1")
    set(includes "")
    get_filename_component(qrc ${qrc} ABSOLUTE)
    get_filename_component(qrc_dir ${qrc} DIRECTORY)
    # A file added to the resources reconfigures.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qrc})
    file(READ ${qrc} text)
    # Semicolons would split the text as a list; no resource name has one.
    string(REPLACE ";" "" text "${text}")
    string(REPLACE "</qresource>" ";" blocks "${text}")
    foreach(block ${blocks})
      set(prefix "/")
      if(block MATCHES "<qresource[^>]*prefix=\"([^\"]*)\"")
        set(prefix "/${CMAKE_MATCH_1}/")
      endif()
      string(REGEX MATCHALL "<file[^>]*>[^<]*</file>" entries "${block}")
      foreach(entry ${entries})
        string(REGEX REPLACE "<file[^>]*>([^<]*)</file>" "\\1" file "${entry}")
        string(STRIP "${file}" file)
        if(NOT file MATCHES "\\.(qml|js)$")
          continue()
        endif()
        set(name ${file})
        if(entry MATCHES "alias=\"([^\"]*)\"")
          set(name ${CMAKE_MATCH_1})
        endif()
        set(path "${prefix}${name}")
        string(REGEX REPLACE "/+" "/" path "${path}")
        if(path IN_LIST units)
          message(FATAL_ERROR "${qrc}: ${path} is listed twice in the app's resources")
        endif()
        list(APPEND units ${path})
        get_filename_component(source ${file} ABSOLUTE BASE_DIR ${qrc_dir})
        string(REGEX REPLACE "[^A-Za-z0-9]" "_" stem "${path}")
        set(out ${dir}/${stem}.cpp)
        add_custom_command(OUTPUT ${out}
          COMMAND Qt6::qmlcachegen --only-bytecode --resource-path ${path} -o ${out} ${source}
          DEPENDS ${source} Qt6::qmlcachegen
          COMMENT "Compiling QML ${path}"
          VERBATIM)
        list(APPEND outputs ${out})
        string(APPEND includes "#include \"${stem}.cpp\"\n")
      endforeach()
    endforeach()
    # The units of one resource file compile as one source: one pass over Qt's
    # headers instead of one per page.
    if(includes)
      get_filename_component(qrc_name ${qrc} NAME)
      set(bundle ${dir}/${index}_${qrc_name}.cpp)
      file(GENERATE OUTPUT ${bundle} CONTENT "// The QML of ${qrc_name} as byte code.\n${includes}")
      list(APPEND bundles ${bundle})
    endif()
  endforeach()
  if(NOT units)
    return()
  endif()
  # The loader: one table of every unit, registered when the module loads.
  string(REPLACE ";" "\n" list "${units}")
  file(GENERATE OUTPUT ${dir}/units.rsp CONTENT "${list}\n")
  # qmlcachegen writes a loader only to a file whose name ends so.
  set(loader ${dir}/${target}_qmlcache_loader.cpp)
  add_custom_command(OUTPUT ${loader}
    COMMAND Qt6::qmlcachegen --resource-name qmlcache_${target} -o ${loader} @${dir}/units.rsp
    DEPENDS ${dir}/units.rsp Qt6::qmlcachegen
    COMMENT "Writing the QML unit table of ${target}"
    VERBATIM)
  # The units are included by their bundles, not compiled alone.
  set_source_files_properties(${outputs} PROPERTIES GENERATED ON HEADER_FILE_ONLY ON)
  # Data tables: debug information would only repeat Qt's types.
  set_source_files_properties(${bundles} ${loader} PROPERTIES GENERATED ON SKIP_AUTOGEN ON COMPILE_OPTIONS -g0)
  target_sources(${target} PRIVATE ${outputs} ${bundles} ${loader})
  target_link_libraries(${target} PRIVATE Qt6::Qml)
endfunction()
