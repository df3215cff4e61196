# The decoder we deliver: Debian's dcraw, copied beside every executable (they all live in bin/),
# and the four identity bytes of that very copy, generated into a header for the identity check.

find_program(QUORVANE_DCRAW dcraw)
if(NOT QUORVANE_DCRAW)
  message(FATAL_ERROR "dcraw was not found. Install the Debian package 'dcraw' (scripts/setup.sh does).")
endif()

set(QUORVANE_DECODER_NAME dcraw)
set(QUORVANE_DECODER ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${QUORVANE_DECODER_NAME})
configure_file(${QUORVANE_DCRAW} ${QUORVANE_DECODER} COPYONLY)

# Positions within the decoder's second 1024-byte block; the identity check reads the same ones.
set(QUORVANE_DECODER_IDENTITY_POSITIONS 8 32 56 80)
set(identity_bytes "")
set(all_zero TRUE)
foreach(position IN LISTS QUORVANE_DECODER_IDENTITY_POSITIONS)
  math(EXPR offset "1024 + ${position}")
  file(READ ${QUORVANE_DECODER} byte OFFSET ${offset} LIMIT 1 HEX)
  if(byte STREQUAL "")
    message(FATAL_ERROR "${QUORVANE_DCRAW} is too short to be the decoder.")
  endif()
  if(NOT byte STREQUAL "00")
    set(all_zero FALSE)
  endif()
  list(APPEND identity_bytes "0x${byte}")
endforeach()
if(all_zero)
  message(FATAL_ERROR "The identity bytes of ${QUORVANE_DCRAW} are all zero; choose other positions.")
endif()
list(JOIN QUORVANE_DECODER_IDENTITY_POSITIONS ", " QUORVANE_DECODER_IDENTITY_POSITION_LIST)
list(JOIN identity_bytes ", " QUORVANE_DECODER_IDENTITY_BYTE_LIST)
configure_file(${CMAKE_CURRENT_LIST_DIR}/DecoderIdentity.h.in
               ${CMAKE_BINARY_DIR}/generated/DecoderIdentity.h @ONLY)
