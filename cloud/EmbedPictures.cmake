# Writes OUT: a C++ table of the PNG files under DIR (avatars/*.png, share/*.png), so the service carries
# its pictures with it.
file(GLOB_RECURSE pngs RELATIVE ${DIR} ${DIR}/*.png)
list(SORT pngs)
set(body "")
set(table "")
set(i 0)
foreach(rel ${pngs})
  file(READ ${DIR}/${rel} hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR size "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char p${i}[] = {${bytes}};\n")
  string(APPEND table "    {\"${rel}\", std::string_view(p${i}, ${size})},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp "#include <string_view>\n#include <utility>\nnamespace cloud {\nnamespace {\n${body}}\n"
     "extern const std::pair<std::string_view, std::string_view> kPictures[] = {\n${table}};\n"
     "extern const std::size_t kPictureCount = ${i};\n}\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
