find_package(PNG REQUIRED)
target_link_libraries(${name} PRIVATE kesto_document_kit player PNG::PNG)
add_dependencies(${name} qbxplay qbxpublish)
target_compile_definitions(${name} PRIVATE
  ULX_QBXPLAY="$<TARGET_FILE:qbxplay>"
  ULX_QBXPUBLISH="$<TARGET_FILE:qbxpublish>")
