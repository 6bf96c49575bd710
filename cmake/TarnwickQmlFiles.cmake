# Gives each QML file of a module its bare file name as resource alias, so it keeps a flat resource path
# (qrc:/qt/qml/<URI>/<File>.qml) whatever source folder holds it.
function(tarnwick_flat_qml_paths)
    foreach(file ${ARGN})
        get_filename_component(name ${file} NAME)
        set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
    endforeach()
endfunction()
