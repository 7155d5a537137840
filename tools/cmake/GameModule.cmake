# The game module pipeline: C++ for wasm32 -> wasm-ld -> post-link check -> wasm2c -> post-processing
# -> a host static library. See docs/module.md.
#
# qr_game_objects(SOURCES <file or glob>...)
#   Called once (game/CMakeLists.txt): compiles every game source, the in-module test kit with it,
#   to one wasm32 object each under <build>/game.wasm/, targets `qr_game_objects` (the game's) and
#   `qr_game_test_objects` (the kit's, which only test modules wait for). Every module that
#   names one of these sources (the product, each test module, a benchmark module) links that one
#   object; only a module's own other sources (tests, workloads) are compiled for it alone.
#
# qr_game_module(<target> SOURCES <file or glob>... [TEST] [NAME <name>] [PARTS <n>])
#   Builds a module from the given sources (paths relative to the project root or absolute; globs
#   allowed) plus game/libc, into the static library <target> that defines `qr_game_module`.
#   TEST adds the in-module test framework (the top level of game/testkit).
#   PARTS (default: one per four sources, at least 8): the translated functions are spread over this
#   many C files, so that a change to one game source recompiles few of them.
#   With QR_GAME_C_FROM set to another build folder of the same tree (the sanitizer builds: the
#   Makefile's test-asan*), the product module qr_game compiles that build's translated C, which
#   that build makes or finds up to date at every build of this one (its target qr_game_c): the
#   wasm32 flags are fixed, so the text is the same in every build type.
#
# qr_native_game_code(<consumer> SOURCES <file or glob>...)
#   The same game sources built natively into the executable <consumer> (benchmarks only; below).
#
# qr_module_tests(<target> DIR <dir> GAME <file or glob>... [LIBS <target>...])
#   A module test executable: a test module of the GAME sources plus every <DIR>/*_test.cpp (module
#   code), run by the host test runner (the kit, tests/game/kit) with <DIR>/host/*.cpp (host-side
#   set-ups and checks) and the product's host functions (qr_hle) behind every built import; LIBS
#   are further host libraries. Every module test is its own ctest test, label `module`.
#
# qr_module_test_group(<name> AREAS <dir>... GAME <file or glob>... [LIBS <target>...])
#   Areas whose tests run on the same game code share one test module, <name>_module: the GAME
#   sources plus every area's *_test.cpp, linked, translated and compiled once for all of them.
#   Each area keeps its own executable <dir>_module_tests with its own host files, registering the
#   module tests of its own folder only; the test-only imports of the group's areas
#   (<dir>/host/*_imports.cpp) are linked into every one of them.

find_program(QR_CLANG_WASM NAMES clang-14 REQUIRED)
find_program(QR_WASM_LD NAMES wasm-ld-14 REQUIRED)
find_program(QR_WASM2C NAMES wasm2c REQUIRED)
# The system's python3 first: a version-manager shim in PATH costs a second per start.
find_program(QR_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT QR_PYTHON)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(QR_PYTHON ${Python3_EXECUTABLE} CACHE FILEPATH "python3 for the module pipeline" FORCE)
endif()

set(QR_MODULE_TOOLS ${CMAKE_CURRENT_LIST_DIR}/../module)
set(QR_GUEST_MAP ${PROJECT_SOURCE_DIR}/game/guest_map.h)
# Parts of the guest map in their own files, read with it by the post-link check.
set(QR_GUEST_MAP_PARTS ${PROJECT_SOURCE_DIR}/game/guest_map_script_classes.h)

# The level of a release build's translated C (test modules' at -O1, below): the wasm32 compile's
# and the benchmarks' native side's, so that the module-against-native figures compare like with
# like; gcc's -O3 on that C runs the chunk streaming about 0.03 nearer native than -O2.
set(QR_MODULE_C_LEVEL -O3)

# Module code: freestanding C++20 for wasm32, no exceptions, no RTTI, no fused multiply-add. Ports
# read guest records through casts and rely on the console's wrapping arithmetic, and guest
# address 0 is ordinary memory: no type-based aliasing, wrapping signed overflow, null checks kept.
# -O3: the translated code runs about a fifth faster on the maths (docs/module.md, "Speed against
# native code") for no measurable compile time. __FILE__ names a source by its path in the tree
# (game/flow/save_files.cpp): the strings are module data, whose room is fixed, so their size must
# not grow with the folder the tree is checked out in.
set(QR_WASM_CXX_FLAGS
  --target=wasm32-unknown-unknown -std=c++20 -O3
  -ffreestanding -nostdlibinc -nostdinc++ -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -ffp-contract=off -fno-strict-aliasing -fwrapv -fno-delete-null-pointer-checks
  -mbulk-memory -msign-ext -fvisibility=hidden
  -Wall -Wextra -Wno-unused-parameter -Werror=return-type
  -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=
  -I${PROJECT_SOURCE_DIR})
# Memory imported (512 pages, fixed), data stack first (0 to 0x40000), the table and the layout
# symbols exported for the post-link step.
math(EXPR QR_GUEST_BYTES "512 * 65536")
# Data the host finds through the module's exports (each an exported u32 global holding the guest
# address of the extern "C" object of that name), exported when the module defines it.
set(QR_MODULE_DATA_EXPORTS
  qr_retail_functions qr_retail_function_count qr_retail_ports qr_vt_thunks
  qr_vt_thunk_count qr_vt_signature_count qr_vt_targets qr_pending_stand_ins qr_pending_stand_in_count)
list(TRANSFORM QR_MODULE_DATA_EXPORTS PREPEND --export-if-defined= OUTPUT_VARIABLE _qr_data_exports)
set(QR_WASM_LD_FLAGS
  --no-entry --import-memory --initial-memory=${QR_GUEST_BYTES} --max-memory=${QR_GUEST_BYTES}
  --stack-first -z stack-size=262144 --export-table
  --export=__data_end --export=__heap_base --export=__wasm_call_ctors ${_qr_data_exports}
  --fatal-warnings)

function(_qr_module_sources out)
  set(files)
  foreach(item IN LISTS ARGN)
    if(NOT IS_ABSOLUTE "${item}")
      set(item ${PROJECT_SOURCE_DIR}/${item})
    endif()
    if(item MATCHES "[*?]")
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${item})
      list(APPEND files ${found})
    else()
      list(APPEND files ${item})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The compile commands of wasm32 objects (SOURCES and their OBJECTS, in step): the sources of one
# folder in batches of up to QR_WASM_BATCH, each batch one compiler process (tools/module/wasm_cc.py:
# a compiler start costs more than compiling a typical game source). A change to one source or to a
# header recompiles the batches that use it; objects whose bytes did not change keep their stamps.
set(QR_WASM_BATCH 8)
function(_qr_wasm_objects)
  cmake_parse_arguments(A "" "" "SOURCES;OBJECTS" ${ARGN})
  set(dirs)
  foreach(src obj IN ZIP_LISTS A_SOURCES A_OBJECTS)
    get_filename_component(dir ${src} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${dir}" key)
    list(APPEND dirs ${dir})
    list(APPEND srcs_${key} ${src})
    list(APPEND objs_${key} ${obj})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(dir IN LISTS dirs)
    string(MAKE_C_IDENTIFIER "${dir}" key)
    list(LENGTH srcs_${key} count)
    set(first 0)
    while(first LESS count)
      list(SUBLIST srcs_${key} ${first} ${QR_WASM_BATCH} srcs)
      list(SUBLIST objs_${key} ${first} ${QR_WASM_BATCH} objs)
      _qr_wasm_batch("${srcs}" "${objs}")
      math(EXPR first "${first} + ${QR_WASM_BATCH}")
    endwhile()
  endforeach()
endfunction()

function(_qr_wasm_batch srcs objs)
  set(pairs)
  set(names)
  foreach(src obj IN ZIP_LISTS srcs objs)
    list(APPEND pairs ${src} ${obj})
    get_filename_component(name ${src} NAME)
    list(APPEND names ${name})
  endforeach()
  list(GET srcs 0 first_src)
  list(GET objs 0 first_obj)
  get_filename_component(objdir ${first_obj} DIRECTORY)
  file(MAKE_DIRECTORY ${objdir})
  file(RELATIVE_PATH reldir ${PROJECT_SOURCE_DIR} ${first_src})
  get_filename_component(reldir ${reldir} DIRECTORY)
  list(JOIN names " " names)
  add_custom_command(OUTPUT ${objs}
    COMMAND ${QR_PYTHON} ${QR_MODULE_TOOLS}/wasm_cc.py --depfile ${first_obj}.wasm.d
            --cache ${CMAKE_CURRENT_BINARY_DIR}/wasm32_cc1.json --compiler ${QR_CLANG_WASM} ${QR_WASM_CXX_FLAGS}
            -- ${pairs}
    DEPENDS ${srcs} ${QR_MODULE_TOOLS}/wasm_cc.py
    DEPFILE ${first_obj}.wasm.d
    COMMENT "wasm32 ${reldir}/ ${names}"
    VERBATIM)
endfunction()

function(qr_game_objects)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  _qr_module_sources(srcs ${A_SOURCES})
  set(objs)
  set(kit_objs)
  set(all_objs)
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    set(obj ${PROJECT_BINARY_DIR}/game.wasm/${rel}.o)
    list(APPEND all_objs ${obj})
    if(rel MATCHES "^game/testkit/")
      list(APPEND kit_objs ${obj})
    else()
      list(APPEND objs ${obj})
    endif()
  endforeach()
  # The product needs only the game's objects; test modules also the kit's.
  _qr_wasm_objects(SOURCES ${srcs} OBJECTS ${all_objs})
  add_custom_target(qr_game_objects DEPENDS ${objs})
  add_custom_target(qr_game_test_objects DEPENDS ${kit_objs})
  set_property(GLOBAL PROPERTY QR_GAME_OBJECT_SOURCES ${srcs})
endfunction()

function(qr_game_module target)
  cmake_parse_arguments(A "TEST" "NAME;PARTS" "SOURCES" ${ARGN})
  if(NOT A_NAME)
    set(A_NAME ${target})
  endif()
  _qr_module_sources(srcs ${A_SOURCES} game/libc/*.cpp)
  if(NOT A_PARTS)
    # One part per four sources, at least 8: a part's share of the generated C (and the work of
    # recompiling it after a one-function edit) stays the same as the module grows.
    list(LENGTH srcs source_count)
    math(EXPR A_PARTS "(${source_count} + 3) / 4")
    if(A_PARTS LESS 8)
      set(A_PARTS 8)
    endif()
  endif()
  if(A_TEST)
    # The kit's top level; its module-side fakes (sub-folders) are named by the areas that use
    # them, in place of the code they stand for.
    file(GLOB kit CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/game/testkit/*.cpp)
    list(APPEND srcs ${kit})
    list(REMOVE_DUPLICATES srcs)
    # Stand-ins of unbuilt services are the product's; tests link the kit's recording fakes.
    list(FILTER srcs EXCLUDE REGEX "/game/[^/]+/pending\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "/game/testkit/")
  endif()
  if(NOT srcs)
    message(FATAL_ERROR "qr_game_module(${target}): no sources")
  endif()

  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}.module)
  get_property(shared GLOBAL PROPERTY QR_GAME_OBJECT_SOURCES)
  # The product's translated C taken from another build of the same tree (QR_GAME_C_FROM, above).
  set(from "")
  if(QR_GAME_C_FROM AND target STREQUAL "qr_game")
    file(RELATIVE_PATH rel_work ${PROJECT_BINARY_DIR} ${work})
    set(from ${QR_GAME_C_FROM})
    set(work ${from}/${rel_work})
  endif()

  set(outputs ${work}/${target}.c)
  math(EXPR last_part "${A_PARTS} - 1")
  foreach(n RANGE ${last_part})
    list(APPEND outputs ${work}/${target}_part${n}.c)
  endforeach()
  set(generated ${outputs} ${work}/${target}_shared.h ${work}/${target}_module.h)
  set(wasm ${work}/${target}.wasm)
  if(from)
    # The other build makes (or finds up to date) its C at every build of this one; the files are
    # its rule's by-products here, so this build sees a change the same run.
    add_custom_target(${target}_c_from
      COMMAND ${CMAKE_COMMAND} --build ${from} --target ${target}_c
      BYPRODUCTS ${generated}
      COMMENT "translated C of ${target} from ${from}"
      VERBATIM)
  else()
  # The game's sources come from the objects compiled once; the module's own sources are compiled
  # here, one object each.
  set(objs)
  set(own_srcs)
  set(own_objs)
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(src IN_LIST shared)
      list(APPEND objs ${PROJECT_BINARY_DIR}/game.wasm/${rel}.o)
    else()
      set(obj ${work}/obj/${rel}.o)
      list(APPEND own_srcs ${src})
      list(APPEND own_objs ${obj})
      list(APPEND objs ${obj})
    endif()
  endforeach()
  if(own_srcs)
    _qr_wasm_objects(SOURCES ${own_srcs} OBJECTS ${own_objs})
  endif()

  # The retail function list, the class-table installer and the stand-in list from the sources.
  set(ports_cpp ${work}/retail_functions.cpp)
  set(ports_obj ${work}/obj/retail_functions.cpp.o)
  add_custom_command(OUTPUT ${ports_cpp}
    COMMAND ${QR_PYTHON} ${QR_MODULE_TOOLS}/ports.py --out ${ports_cpp} ${srcs}
    DEPENDS ${srcs} ${QR_MODULE_TOOLS}/ports.py
    COMMENT "retail function list ${target}"
    VERBATIM)
  add_custom_command(OUTPUT ${ports_obj}
    COMMAND ${QR_CLANG_WASM} ${QR_WASM_CXX_FLAGS} -c ${ports_cpp} -o ${ports_obj}
    DEPENDS ${ports_cpp} ${PROJECT_SOURCE_DIR}/game/platform/ports.h
            ${PROJECT_SOURCE_DIR}/game/core/class_table.h
    COMMENT "wasm32 retail function list ${target}"
    VERBATIM)
  list(APPEND objs ${ports_obj})

  set(linked ${work}/linked.wasm)
  set(raw_c ${work}/${target}_raw.c)
  set(raw_h ${work}/${target}_raw.h)
  set(final_c ${work}/${target}.c)
  # The link map tells post-processing which object each function came from.
  add_custom_command(OUTPUT ${linked} ${linked}.map
    COMMAND ${QR_WASM_LD} ${QR_WASM_LD_FLAGS} ${objs} -o ${linked} --Map=${linked}.map
    DEPENDS ${objs}
    COMMENT "wasm-ld ${target}"
    VERBATIM)
  add_custom_command(OUTPUT ${wasm}
    COMMAND ${QR_PYTHON} ${QR_MODULE_TOOLS}/postlink.py --guest-map ${QR_GUEST_MAP}
            --in ${linked} --out ${wasm}
    DEPENDS ${linked} ${QR_MODULE_TOOLS}/postlink.py ${QR_GUEST_MAP} ${QR_GUEST_MAP_PARTS}
    COMMENT "post-link check ${target}"
    VERBATIM)
  add_custom_command(OUTPUT ${raw_c} ${raw_h}
    COMMAND ${QR_WASM2C} ${wasm} -n game -o ${raw_c}
    DEPENDS ${wasm}
    COMMENT "wasm2c ${target}"
    VERBATIM)
  add_custom_command(OUTPUT ${generated}
    COMMAND ${QR_PYTHON} ${QR_MODULE_TOOLS}/postc.py --c ${raw_c} --h ${raw_h}
            --out ${final_c} --name ${A_NAME} --parts ${A_PARTS}
            --map ${linked}.map --map-root ${PROJECT_BINARY_DIR}
    DEPENDS ${raw_c} ${raw_h} ${linked}.map ${QR_MODULE_TOOLS}/postc.py
    COMMENT "post-process ${target}"
    VERBATIM)
  # The translated C alone (what QR_GAME_C_FROM asks of another build).
  add_custom_target(${target}_c DEPENDS ${generated})
  endif()

  add_library(${target} STATIC ${outputs})
  if(from)
    add_dependencies(${target} ${target}_c_from)
  else()
    add_dependencies(${target} qr_game_objects)
  endif()
  if(A_TEST)
    add_dependencies(${target} qr_game_test_objects)
  endif()
  target_include_directories(${target} PRIVATE ${work})
  target_link_libraries(${target} PUBLIC qr_module)
  # The console's float rules on the host: honour the thread's rounding mode, never fuse.
  # A test module's translated code is compiled at -Og: about a third less compile time than -O1
  # (itself about 40% less than -O3; -O0 emits more code and takes longer than -O1) for code that
  # runs the tests once. The product's (and the benchmarks') at ${QR_MODULE_C_LEVEL}, the level of
  # the wasm32 compile and of the benchmarks' native side (docs/figures.md).
  set(c_options -frounding-math -ffp-contract=off -fno-fast-math -w)
  if(A_TEST)
    list(APPEND c_options $<$<CONFIG:Release>:-Og>)
  else()
    list(APPEND c_options $<$<CONFIG:Release>:${QR_MODULE_C_LEVEL}>)
  endif()
  # The AddressSanitizer build leaves the translated C uninstrumented: its guest accesses are
  # checked explicitly against a plain mapping the sanitizer does not track, and the faults that
  # build looks for are the host's. Uninstrumented, it compiles in half the time.
  if(QR_SANITIZE)
    list(APPEND c_options -fno-sanitize=address,undefined)
  endif()
  set_source_files_properties(${outputs} PROPERTIES COMPILE_OPTIONS "${c_options}")
  set_target_properties(${target} PROPERTIES QR_MODULE_WASM ${wasm})
endfunction()

function(qr_module_tests target)
  cmake_parse_arguments(A "" "DIR" "GAME;LIBS" ${ARGN})
  _qr_area_dir(dir ${A_DIR})
  file(GLOB_RECURSE module_tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  qr_game_module(${target}_module TEST NAME ${target} SOURCES ${A_GAME} ${module_tests})
  _qr_module_test_program(${target} ${dir} ${target}_module "" ${A_LIBS})
endfunction()

function(qr_module_test_group name)
  cmake_parse_arguments(A "" "" "AREAS;GAME;LIBS" ${ARGN})
  set(module_tests)
  set(imports)
  foreach(area IN LISTS A_AREAS)
    _qr_area_dir(dir ${area})
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    file(GLOB area_imports CONFIGURE_DEPENDS ${dir}/host/*_imports.cpp)
    list(APPEND module_tests ${tests})
    list(APPEND imports ${area_imports})
  endforeach()
  qr_game_module(${name}_module TEST NAME ${name} SOURCES ${A_GAME} ${module_tests})
  foreach(area IN LISTS A_AREAS)
    _qr_area_dir(dir ${area})
    get_filename_component(stem ${dir} NAME)
    _qr_module_test_program(${stem}_module_tests ${dir} ${name}_module "${imports}" ${A_LIBS})
  endforeach()
endfunction()

function(_qr_area_dir out dir)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endif()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# The host test runner (the kit, tests/game/kit) over `module`, with the area's host/*.cpp and the
# group's test-only imports; the runner registers the module tests of the area's folder only.
function(_qr_module_test_program target dir module imports)
  file(GLOB_RECURSE host_srcs CONFIGURE_DEPENDS ${dir}/host/*.cpp)
  list(APPEND host_srcs ${imports})
  list(REMOVE_DUPLICATES host_srcs)
  set(area_src ${CMAKE_CURRENT_BINARY_DIR}/${target}_area.cpp)
  # In the tree's terms, as the module's __FILE__ names the tests.
  file(RELATIVE_PATH area_dir ${PROJECT_SOURCE_DIR} ${dir})
  file(GENERATE OUTPUT ${area_src}
       CONTENT "extern \"C\" const char qr_testkit_area_dir[] = \"${area_dir}/\";\nextern \"C\" const char qr_testkit_source_dir[] = \"${PROJECT_SOURCE_DIR}/\";\n")
  # The kit's objects are linked whole: its import entries answer the module's imports, and its
  # unbuilt-import behaviours register themselves.
  add_executable(${target} ${host_srcs} ${area_src} $<TARGET_OBJECTS:qr_testkit_host>)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${module} ${ARGN} qr_testkit_records qr_hle qr_module
                        qr_fixtures GTest::gtest GTest::gmock)
  qr_use_test_pch(${target})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS module TIMEOUT 300)
endfunction()

# The same game sources built natively, for the benchmarks that hold module code against native
# code: compiled for x86-64 with 32-bit pointers (the x32 data model: a pointer is still a guest
# address and every record keeps its layout) by the wasm32 compile's clang, with its language,
# float flags (no fused multiply-add, no errno, no -frounding-math: the wasm32 compile has none,
# so both fold constant expressions alike, in round-to-nearest, and run the rest in the thread's
# rounding mode) and optimisation level (-O3: the benchmarks compare like with like), then
# turned into ordinary x86-64 objects whose symbols all carry the prefix `qrnat_` (so the game's own
# memcpy, heap and exports never meet the host's). The consumer provides a guest image at host
# address = guest address, runs the code on a stack below 4 GiB, and links at an address below
# 4 GiB (tools/bench/native_game.h), and defines every import (`qrnat_<import>`): the benchmarks'
# native_game.cpp calls each import's host function directly. The
# game's memcpy, memmove and memset compile to calls of themselves on x86-64, so they are made weak
# and the consumer defines them over the host's. Static constructors are dropped: the process's
# loader would read their 4-byte x32 entries as 8-byte pointers, and the only ones (the generated
# retail function and stand-in lists' fillers) fill what a module's host reads, not game state.
find_program(QR_OBJCOPY NAMES objcopy llvm-objcopy-14)
set(QR_NATIVE_GAME_CXX_FLAGS
  --target=x86_64-linux-gnux32 -std=c++20 -O3
  -ffreestanding -nostdlibinc -nostdinc++ -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -ffp-contract=off -fno-strict-aliasing -fwrapv -fno-delete-null-pointer-checks
  -fno-math-errno -fno-pic -fvisibility=hidden
  -Wno-unknown-attributes -Werror=return-type -DQR_NATIVE_GAME_CODE
  -I${PROJECT_SOURCE_DIR})

function(qr_native_game_code consumer)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  _qr_module_sources(srcs ${A_SOURCES})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${consumer}.native)
  set(objs)
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    set(x32 ${work}/${rel}.x32.o)
    set(obj ${work}/${rel}.o)
    get_filename_component(objdir ${obj} DIRECTORY)
    file(MAKE_DIRECTORY ${objdir})
    add_custom_command(OUTPUT ${obj}
      COMMAND ${QR_CLANG_WASM} ${QR_NATIVE_GAME_CXX_FLAGS} -MD -MF ${obj}.d -MT ${obj} -c ${src}
              -o ${x32}
      COMMAND ${QR_OBJCOPY} -O elf64-x86-64 --prefix-symbols=qrnat_ --weaken-symbol=qrnat_memcpy
              --weaken-symbol=qrnat_memmove --weaken-symbol=qrnat_memset
              --remove-section=.init_array ${x32} ${obj}
      DEPENDS ${src}
      DEPFILE ${obj}.d
      COMMENT "native x32 ${rel}"
      VERBATIM)
    list(APPEND objs ${obj})
  endforeach()
  set_source_files_properties(${objs} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${consumer} PRIVATE ${objs})
  # Below 4 GiB for the 32-bit pointers, above the guest image, and low enough that the heap's
  # randomised start (up to 1 GiB past the program) stays below the module's memory (0x60000000).
  target_link_options(${consumer} PRIVATE -no-pie -Wl,-Ttext-segment=0x8000000)
endfunction()
