# The warnings the tool and its Wine end-to-end tests build with. The test
# command's builds turn every warning into an error; a user's plain build
# only warns, whatever a newer compiler finds.
add_compile_options(-Wall -Wextra -Wshadow -Wconversion -Wsign-conversion)
option(SORBELITUNE_STRICT "Treat warnings as errors" OFF)
if(SORBELITUNE_STRICT)
  add_compile_options(-Werror)
endif()
