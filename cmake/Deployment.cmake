# Deployment values compiled into the configuration. They are checked here, so
# that a value that cannot work stops the configure step instead of reaching
# a user.
set(LINDEVAART_PRODUCTION_HOST "" CACHE STRING "Production web host, host[:port]")
set(LINDEVAART_STAGING_HOST "" CACHE STRING "Staging web host, host[:port]")
set(LINDEVAART_UPDATER_PUBKEY "" CACHE STRING
    "Update-signing key: base64 of a minisign public-key file (152 characters)")
option(LINDEVAART_DEV_KEY "Generate a development update key when none is given" OFF)

function(lindevaart_check_host variable)
  set(value "${${variable}}")
  # A DNS name (letters, digits, hyphens; dot-separated labels that neither
  # start nor end with a hyphen), an IPv4 address or a bracketed IPv6
  # address, with an optional port.
  set(label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
  set(name "${label}(\\.${label})*")
  set(ipv6 "\\[[0-9A-Fa-f:.]+\\]")
  if(NOT value MATCHES "^(${name}|${ipv6})(:([0-9]+))?$")
    message(FATAL_ERROR "${variable} \"${value}\" is not a host name with an optional port")
  endif()
  if(value MATCHES ":([0-9]+)$")
    if(CMAKE_MATCH_1 GREATER 65535 OR CMAKE_MATCH_1 EQUAL 0)
      message(FATAL_ERROR "${variable} \"${value}\" has a port outside 1-65535")
    endif()
  endif()
endfunction()

if(LINDEVAART_DEV_KEY AND LINDEVAART_UPDATER_PUBKEY STREQUAL "")
  # A development key pair made by the minisign tool, kept in the build folder.
  # The secret key never leaves it (the tests sign their packages with it).
  set(key_dir "${PROJECT_BINARY_DIR}/dev-update-key")
  if(NOT EXISTS "${key_dir}/update.pub")
    find_program(MINISIGN minisign REQUIRED)
    file(MAKE_DIRECTORY "${key_dir}")
    execute_process(
      COMMAND "${MINISIGN}" -G -W -p "${key_dir}/update.pub" -s "${key_dir}/update.key"
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error INPUT_FILE /dev/null)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "minisign could not make the development update key: ${error}")
    endif()
  endif()
  execute_process(COMMAND base64 -w0 "${key_dir}/update.pub"
                  OUTPUT_VARIABLE dev_pubkey RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not encode the development update key")
  endif()
  set(LINDEVAART_UPDATER_PUBKEY "${dev_pubkey}" CACHE STRING "" FORCE)
  set(LINDEVAART_DEV_KEY_DIR "${key_dir}" CACHE INTERNAL "")
endif()

foreach(variable LINDEVAART_PRODUCTION_HOST LINDEVAART_STAGING_HOST LINDEVAART_UPDATER_PUBKEY)
  if("${${variable}}" STREQUAL "")
    message(FATAL_ERROR "${variable} must be set (see CMakePresets.json)")
  endif()
endforeach()
lindevaart_check_host(LINDEVAART_PRODUCTION_HOST)
lindevaart_check_host(LINDEVAART_STAGING_HOST)

# A key file (two lines of text, about 113 bytes) encodes to 152 base64
# characters with padding, and the
# text starts with "untrusted comment: ".
if(NOT LINDEVAART_UPDATER_PUBKEY MATCHES "^dW50cnVzdGVkIGNvbW1lbnQ6[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "LINDEVAART_UPDATER_PUBKEY is not the base64 text of a minisign public-key file")
endif()
string(LENGTH "${LINDEVAART_UPDATER_PUBKEY}" pubkey_length)
if(NOT pubkey_length EQUAL 152)
  message(FATAL_ERROR "LINDEVAART_UPDATER_PUBKEY has ${pubkey_length} characters, not 152")
endif()

configure_file("${CMAKE_CURRENT_LIST_DIR}/deployment.h.in"
               "${PROJECT_BINARY_DIR}/generated/deployment.h" @ONLY)
