/*
 * Looks up a menu text by row id and language name in a constant table. `Languages` hands out the
 * list of names and `Text` compares against that same list, so a name taken from it finds its
 * column. The list has six names but a row holds five texts, because the first two names share
 * column 0. The returned pointers refer to constant data, so a caller may keep them and must not
 * free them.
 */
#include "engine/games/slus_20000_zorbi_velkorn/menu/menu_strings.h"

#include <cstring>

namespace title {
namespace {

constexpr uint32_t kColumns = 6;
// The order is tied to `Row`: from index 2 on, a name's texts are in column index - 1, so French
// (2) reads `text[1]` and Italian (5) reads `text[4]`.
const char* const kLanguages[kColumns] = {"American", "English", "French",
                                          "German",   "Spanish", "Italian"};

// English, French, German, Spanish, Italian; the American column is the English one.
struct Row {
  const char* text[5];
};

// Repeats one literal across the five columns, so that a row without translations still has a
// non-null pointer wherever `Text` may index.
#define QR_SAME(t) {t, t, t, t, t}
// Indexed directly by `MenuStrings::Id`, so a row's position is its id: "vsync" is the twelfth row
// because `kVsync` is 11. Inserting or moving a row means changing the enum in step. Too many rows
// fail to compile, but too few would leave null pointers at the end.
const Row kRows[MenuStrings::kCount] = {
    QR_SAME("display"),
    QR_SAME("controls"),
    {"fps overlay", "affichage fps", "fps-anzeige", "indicador fps", "indicatore fps"},
    {"fullscreen", "plein ecran", "vollbild", "pantalla completa", "schermo intero"},
    QR_SAME("keyboard and mouse"),
    {"resolution", "resolution", "aufloesung", "resolucion", "risoluzione"},
    QR_SAME("1x"),
    QR_SAME("2x"),
    QR_SAME("3x"),
    QR_SAME("4x"),
    QR_SAME("window size"),
    QR_SAME("vsync"),
    {"display mode", "mode affichage", "anzeigemodus", "modo pantalla", "modo schermo"},
    {"windowed", "fenetre", "fenster", "ventana", "finestra"},
    {"borderless", "sans bordure", "randlos", "sin bordes", "senza bordi"},
    {"aspect ratio", "format image", "seitenverhaeltnis", "relacion aspecto", "formato immagine"},
    QR_SAME("auto"),
    {"normal", "normal", "normal", "normal", "normale"},
    {"wide", "large", "breit", "ancho", "largo"},
    {"wide ten", "large dix", "breit zehn", "ancho diez", "largo dieci"},
    {"ultra wide", "ultra large", "ultrabreit", "ultra ancho", "ultra largo"},
    {"super wide", "super large", "superbreit", "super ancho", "super largo"},
    QR_SAME("render rate"),
    QR_SAME("sixty"),
    QR_SAME("display"),
    {"texture filter", "filtre de texture", "texturfilter", "filtro de textura", "filtro texture"},
    {"original", "original", "original", "original", "originale"},
    {"point", "point", "punkt", "punto", "punto"},
    {"bilinear", "bilineaire", "bilinear", "bilineal", "bilineare"},
    QR_SAME("trilinear"),
    QR_SAME("anisotropic"),
    {"off", "non", "aus", "no", "no"},
    QR_SAME("2x"),
    QR_SAME("4x"),
    QR_SAME("8x"),
    QR_SAME("16x"),
    {"frame rate", "cadence images", "bildrate", "tasa de cuadros", "frequenza fotogrammi"},
    {"uncapped", "illimitee", "unbegrenzt", "ilimitada", "illimitata"},
    {"off (uncapped)", "non (illimitee)", "aus (unbegrenzt)", "no (ilimitada)",
     "no (illimitata)"},
    {"vsync on: the display refresh caps the frame rate",
     "vsync actif: la frequence de l'ecran limite la cadence",
     "vsync an: die bildwiederholrate begrenzt die bildrate",
     "vsync activado: el refresco de pantalla limita la tasa",
     "vsync attivo: il refresh dello schermo limita la frequenza"},
    {"game rate", "vitesse du jeu", "spieltempo", "velocidad del juego", "velocita del gioco"},
    QR_SAME("50 hz (pal)"),
    QR_SAME("60 hz"),
    {"the game rate changes the next time the game starts",
     "la vitesse du jeu change au prochain lancement",
     "das spieltempo aendert sich beim naechsten start",
     "la velocidad cambia la proxima vez que inicie el juego",
     "la velocita cambia al prossimo avvio del gioco"},
    QR_SAME("2x is the largest scale a handheld console manages"),
};
#undef QR_SAME

}  // namespace

const char* MenuStrings::Text(uint32_t id, const char* language) {
  if (id >= kCount) return "";
  uint32_t column = 0;  // English
  // Starts at 2 because "American" and "English" already have their answer in column 0. A null
  // `language` skips the comparison and also keeps column 0.
  for (uint32_t i = 2; i < kColumns; ++i)
    if (language && std::strcmp(language, kLanguages[i]) == 0) column = i - 1;
  return kRows[id].text[column];
}

const char* const* MenuStrings::Languages(uint32_t* count) {
  if (count) *count = kColumns;
  return kLanguages;
}

}  // namespace title
