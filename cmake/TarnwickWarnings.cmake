# Warnings for the project's own targets; the build is meant to stay warning-free.
function(tarnwick_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual)
endfunction()
