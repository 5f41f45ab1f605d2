// The main window as designed, for 96 pixels per inch: where it opens, its size, where its labels
// go, their font and texts. Each system's toolkit reproduces it (app/gtk/, app/win32/).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "net/IpAddress.h"

namespace zv {

inline constexpr int kFormLeftPx = 514;
inline constexpr int kFormTopPx = 248;
inline constexpr int kClientWidthPx = 355;
inline constexpr int kClientHeightPx = 104;
inline constexpr int kLabelLeftPx = 16;
inline constexpr int kLabel1TopPx = 16;
inline constexpr int kLabel2TopPx = 40;
inline constexpr int kLabel3TopPx = 72;
// Under --rtsp-port the window grows by one row: the RTSP address takes Label3's place, and
// Label3 and the window's bottom move down by this much.
inline constexpr int kRtspRowPx = 24;

// Every text of the window is Arial, 15 pixels high, of normal weight; the link is blue and
// underlined.
inline constexpr const char* kFormFontFamily = "Arial";
inline constexpr int kFormFontHeightPx = 15;

inline constexpr const char* kLabel3Caption = "Conçu et réalisé par l'équipe de Zembroview";

// The texts that name where the stream is served.
struct FormTexts {
  // "Zembroview 8082".
  std::string caption;
  // "Zembroview IP sur le port 8082".
  std::string label1;
  // The stream's URL, which the link opens: "http://127.0.0.1:8082".
  std::string label2;
};

FormTexts FormTextsFor(const IpAddress& address, std::uint16_t port);
// For several cameras, their first and last ports: "Zembroview 8082–9081", "Zembroview IP sur
// les ports 8082 à 9081", and the first camera's URL. One port gives the texts above.
FormTexts FormTextsFor(const IpAddress& address, std::span<const std::uint16_t> ports);

// The row that names the RTSP address, the first camera's: "RTSP : rtsp://127.0.0.1:8554/".
std::string RtspRowText(const IpAddress& address, std::span<const std::uint16_t> rtspPorts);

}  // namespace zv
