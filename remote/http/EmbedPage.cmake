# Writes a page's files into a C++ source as raw string literals (cmake -P): the booth's
# control page and the hall's page alike.
# In: PAGE_DIR (the page's folder, holding index.html, STEM.js and STEM.css), STEM ("page" or
# "hall"), HEADER (the header declaring FUNCTION, as included), FUNCTION (the accessor it
# defines), OUT (the source to write).
set(body "// Written by EmbedPage.cmake from the files of the page in ${STEM}.js's folder; not to be edited.\n")
string(APPEND body "#include \"${HEADER}\"\n\nnamespace {\n\n")
foreach(name index_html ${STEM}_js ${STEM}_css)
  string(REPLACE "_" "." file "${name}")
  file(READ "${PAGE_DIR}/${file}" contents)
  if(contents MATCHES "\\)page\"")
    message(FATAL_ERROR "${file} holds the literal's end )page\"")
  endif()
  string(APPEND body "constexpr char k_${name}[] = R\"page(${contents})page\";\n\n")
endforeach()
string(APPEND body "constexpr ControlPageFile kFiles[] = {\n")
string(APPEND body "    {\"/\", \"text/html; charset=utf-8\", {k_index_html, sizeof k_index_html - 1}},\n")
string(APPEND body "    {\"/${STEM}.js\", \"text/javascript; charset=utf-8\", {k_${STEM}_js, sizeof k_${STEM}_js - 1}},\n")
string(APPEND body "    {\"/${STEM}.css\", \"text/css; charset=utf-8\", {k_${STEM}_css, sizeof k_${STEM}_css - 1}},\n")
string(APPEND body "};\n\n}  // namespace\n\n")
string(APPEND body "std::span<const ControlPageFile> ${FUNCTION}() { return kFiles; }\n")
file(WRITE "${OUT}.tmp" "${body}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
