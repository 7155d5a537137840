// The texts a title-disc run drew, from the text diagnostics' lines (QR_GFX_DIAG_TEXT=1): shared by
// the road's tests that read the menus' rows (title_menus_test.cpp, title_options_test.cpp).
#ifndef QR_TESTS_INTEGRATION_TITLE_TEXTS_H_
#define QR_TESTS_INTEGRATION_TITLE_TEXTS_H_

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace title_road {

// A text the host drew: the text diagnostics' line of a batch of quads (QR_GFX_DIAG_TEXT).
struct DrawnText {
  long present = 0;
  std::string text;
  float box[4] = {};  // left, top, right, bottom, in screen pixels
};

inline std::vector<DrawnText> DrawnTexts(const std::string& err) {
  std::vector<DrawnText> out;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[qr.gfx.diag] present ", 0) != 0) continue;
    const size_t box = line.find(" box ("), text = line.find(" string '");
    if (box == std::string::npos || text == std::string::npos) continue;
    DrawnText d;
    d.present = std::stol(line.substr(std::strlen("[qr.gfx.diag] present ")));
    if (std::sscanf(line.c_str() + box, " box (%f %f)-(%f %f)", &d.box[0], &d.box[1], &d.box[2],
                    &d.box[3]) != 4) {
      continue;
    }
    d.text = line.substr(text + 9, line.size() - text - 10);
    out.push_back(d);
  }
  return out;
}

// The texts of the run's last picture, in the order they were drawn.
inline std::vector<DrawnText> LastPicturesTexts(const std::string& err) {
  std::vector<DrawnText> all = DrawnTexts(err), last;
  for (const DrawnText& d : all) {
    if (d.present == all.back().present) last.push_back(d);
  }
  return last;
}

// The pictures' texts in the order they changed, each once: a picture's texts joined with "|".
inline std::vector<std::string> TextChanges(const std::string& err) {
  std::map<long, std::string> by_picture;
  for (const DrawnText& d : DrawnTexts(err)) {
    std::string& texts = by_picture[d.present];
    texts += (texts.empty() ? "" : "|") + d.text;
  }
  std::vector<std::string> out;
  for (const auto& [present, texts] : by_picture) {
    if (out.empty() || out.back() != texts) out.push_back(texts);
  }
  return out;
}

// Texts one a line, for a failure's message.
inline std::string Listed(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += "\n  " + t;
  return out;
}

}  // namespace title_road

#endif  // QR_TESTS_INTEGRATION_TITLE_TEXTS_H_
