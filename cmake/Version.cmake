# The one place for the version and its release date: the window caption, the About window,
# tolvane-convert --version, the AppStream release and the package all take them from here.
# project(VERSION) in the top CMakeLists.txt is the version; this is its date.
set(TOLVANE_RELEASE_DATE 2006-01-24)

string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" date_ok "${TOLVANE_RELEASE_DATE}")
if(NOT date_ok)
  message(FATAL_ERROR "TOLVANE_RELEASE_DATE must be YYYY-MM-DD, not '${TOLVANE_RELEASE_DATE}'")
endif()
set(months January February March April May June July August September October November December)
math(EXPR month_index "${CMAKE_MATCH_2} - 1")
list(GET months ${month_index} month_name)
math(EXPR day "${CMAKE_MATCH_3}")
# As the About window writes it: "January 24 2006".
set(TOLVANE_RELEASED_TEXT "${month_name} ${day} ${CMAKE_MATCH_1}")

# Link this to be given TOLVANE_VERSION ("1.3") and TOLVANE_RELEASED ("January 24 2006") as
# string literals.
add_library(tolvane_version INTERFACE)
target_compile_definitions(tolvane_version INTERFACE
  TOLVANE_VERSION="${PROJECT_VERSION}"
  TOLVANE_RELEASED="${TOLVANE_RELEASED_TEXT}")
