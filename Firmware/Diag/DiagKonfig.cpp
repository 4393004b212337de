#include "DiagKonfig.h"

// Codes 189 and 190 are not used: class 3, display number 0 (skipped by
// every search by display number), no texts.

const S_DiagKonfig Konfig[kDiagNumCodes] = {
    {0, 8000, 0, 0},  // 0
    {1, 8001, 0, 0},  // 1
    {1, 8002, 0, 0},  // 2
    {1, 8003, 0, 0},  // 3
    {1, 8004, 0, 0},  // 4
    {1, 8005, 0, 0},  // 5
    {1, 8006, 0, 0},  // 6
    {1, 8007, 0, 0},  // 7
    {1, 8008, 0, 0},  // 8
    {1, 8009, 0, 0},  // 9
    {1, 8010, 0, 0},  // 10
    {1, 8011, 0, 0},  // 11
    {1, 8012, 0, 0},  // 12
    {1, 8013, 0, 0},  // 13
    {1, 8014, 0, 0},  // 14
    {1, 8015, 0, 0},  // 15
    {1, 8016, 0, 0},  // 16
    {1, 8017, 0, 0},  // 17
    {1, 8018, 0, 0},  // 18
    {1, 8019, 0, 0},  // 19
    {1, 8020, 0, 0},  // 20
    {1, 8021, 0, 0},  // 21
    {1, 8022, 0, 0},  // 22
    {1, 8023, 0, 0},  // 23
    {1, 8024, 0, 0},  // 24
    {1, 8025, 0, 0},  // 25
    {1, 8026, 0, 0},  // 26
    {1, 8027, 0, 0},  // 27
    {1, 8028, 0, 0},  // 28
    {1, 8029, 0, 0},  // 29
    {1, 8030, 0, 0},  // 30
    {1, 8031, 0, 0},  // 31
    {1, 8032, 0, 0},  // 32
    {1, 8033, 0, 0},  // 33
    {1, 8034, 0, 0},  // 34
    {1, 8035, 0, 0},  // 35
    {1, 8036, 0, 0},  // 36
    {2, 8037, 0, 0},  // 37
    {2, 8038, 0, 0},  // 38
    {1, 8039, 0, 0},  // 39
    {1, 8040, 0, 0},  // 40
    {1, 8041, 0, 0},  // 41
    {1, 8042, 0, 0},  // 42
    {1, 8043, 0, 0},  // 43
    {1, 8044, 0, 0},  // 44
    {1, 8045, 0, 0},  // 45
    {1, 8046, 0, 0},  // 46
    {1, 8047, 0, 0},  // 47
    {1, 8048, 0, 0},  // 48
    {2, 8050, 0, 0},  // 49
    {1, 8051, 0, 0},  // 50
    {1, 8052, 0, 0},  // 51
    {1, 8053, 0, 0},  // 52
    {2, 8054, 0, 0},  // 53
    {1, 8055, 0, 0},  // 54
    {1, 8056, 0, 0},  // 55
    {1, 8057, 0, 0},  // 56
    {1, 8058, 0, 0},  // 57
    {1, 8059, 0, 0},  // 58
    {1, 8060, 0, 0},  // 59
    {1, 8061, 0, 0},  // 60
    {3, 8100, 1, 0},  // 61
    {3, 8101, 1, 0},  // 62
    {3, 8102, 1, 0},  // 63
    {3, 8103, 1, 0},  // 64
    {3, 8104, 1, 0},  // 65
    {3, 8105, 1, 0},  // 66
    {3, 8106, 1, 0},  // 67
    {3, 8107, 1, 0},  // 68
    {3, 8108, 1, 0},  // 69
    {3, 8109, 1, 0},  // 70
    {3, 8110, 1, 0},  // 71
    {3, 8111, 1, 0},  // 72
    {3, 8112, 1, 0},  // 73
    {3, 8113, 1, 0},  // 74
    {3, 8114, 1, 0},  // 75
    {3, 8115, 1, 0},  // 76
    {3, 8116, 1, 0},  // 77
    {3, 8117, 1, 0},  // 78
    {3, 8118, 1, 0},  // 79
    {3, 8119, 1, 0},  // 80
    {3, 8120, 1, 0},  // 81
    {3, 8121, 1, 0},  // 82
    {3, 8122, 1, 0},  // 83
    {3, 8123, 1, 0},  // 84
    {3, 8124, 1, 0},  // 85
    {2, 8125, 1, 0},  // 86
    {2, 8126, 1, 0},  // 87
    {2, 8127, 1, 0},  // 88
    {2, 8128, 1, 0},  // 89
    {2, 8129, 1, 0},  // 90
    {2, 8130, 1, 0},  // 91
    {2, 8131, 1, 0},  // 92
    {2, 8132, 1, 0},  // 93
    {1, 8133, 1, 0},  // 94
    {2, 8134, 1, 0},  // 95
    {2, 8135, 1, 0},  // 96
    {2, 8136, 1, 0},  // 97
    {3, 8137, 1, 0},  // 98
    {3, 8138, 1, 0},  // 99
    {3, 8139, 1, 0},  // 100
    {3, 8140, 1, 0},  // 101
    {3, 8141, 1, 0},  // 102
    {3, 8142, 1, 0},  // 103
    {2, 8143, 1, 0},  // 104
    {3, 8144, 1, 0},  // 105
    {3, 8145, 1, 0},  // 106
    {3, 8146, 1, 0},  // 107
    {3, 8147, 1, 0},  // 108
    {3, 8148, 1, 0},  // 109
    {3, 8149, 1, 0},  // 110
    {3, 8150, 1, 0},  // 111
    {3, 8151, 1, 0},  // 112
    {3, 8152, 1, 0},  // 113
    {3, 8153, 1, 0},  // 114
    {2, 8154, 1, 0},  // 115
    {2, 8155, 1, 0},  // 116
    {2, 8156, 1, 0},  // 117
    {2, 8157, 1, 0},  // 118
    {2, 8158, 1, 0},  // 119
    {2, 8159, 1, 0},  // 120
    {3, 8160, 1, 0},  // 121
    {2, 8161, 1, 0},  // 122
    {3, 8162, 0, 0},  // 123
    {3, 8163, 0, 0},  // 124
    {3, 8164, 0, 0},  // 125
    {2, 8165, 0, 0},  // 126
    {2, 8166, 0, 0},  // 127
    {1, 8167, 0, 0},  // 128
    {1, 8168, 0, 0},  // 129
    {2, 8169, 1, 0},  // 130
    {3, 8170, 1, 0},  // 131
    {2, 8171, 1, 0},  // 132
    {1, 8172, 1, 0},  // 133
    {1, 8173, 1, 0},  // 134
    {2, 8174, 1, 0},  // 135
    {1, 8176, 1, 0},  // 136
    {3, 8177, 1, 0},  // 137
    {3, 8178, 1, 0},  // 138
    {2, 8179, 1, 0},  // 139
    {2, 8180, 1, 0},  // 140
    {2, 8181, 1, 0},  // 141
    {1, 8182, 1, 0},  // 142
    {3, 8183, 1, 0},  // 143
    {3, 8184, 1, 0},  // 144
    {3, 8185, 1, 0},  // 145
    {2, 8186, 1, 0},  // 146
    {3, 8200, 0, 0},  // 147
    {3, 8201, 0, 0},  // 148
    {3, 8202, 0, 1},  // 149
    {3, 8203, 0, 1},  // 150
    {3, 8204, 0, 0},  // 151
    {3, 8205, 0, 0},  // 152
    {3, 8206, 0, 0},  // 153
    {3, 8207, 0, 1},  // 154
    {3, 8209, 0, 1},  // 155
    {3, 8210, 0, 0},  // 156
    {3, 8211, 0, 0},  // 157
    {3, 8300, 0, 1},  // 158
    {3, 8301, 0, 1},  // 159
    {3, 8302, 0, 1},  // 160
    {3, 8303, 0, 1},  // 161
    {3, 8304, 0, 0},  // 162
    {3, 8305, 0, 1},  // 163
    {3, 8306, 0, 1},  // 164
    {3, 8307, 0, 1},  // 165
    {3, 8308, 0, 1},  // 166
    {3, 8309, 0, 1},  // 167
    {3, 8310, 0, 1},  // 168
    {3, 8311, 0, 1},  // 169
    {3, 8312, 0, 1},  // 170
    {3, 8313, 0, 0},  // 171
    {3, 8314, 0, 0},  // 172
    {3, 8315, 0, 0},  // 173
    {2, 8316, 0, 0},  // 174
    {2, 8317, 0, 0},  // 175
    {3, 8318, 0, 0},  // 176
    {3, 8319, 0, 0},  // 177
    {3, 8320, 0, 0},  // 178
    {3, 8321, 0, 0},  // 179
    {3, 8322, 0, 0},  // 180
    {3, 8323, 0, 0},  // 181
    {3, 8324, 0, 0},  // 182
    {3, 8325, 0, 0},  // 183
    {3, 8326, 0, 0},  // 184
    {2, 8327, 0, 0},  // 185
    {2, 8328, 0, 0},  // 186
    {2, 8329, 0, 0},  // 187
    {3, 8330, 0, 0},  // 188
    {3, 0, 0, 0},  // 189
    {3, 0, 0, 0},  // 190
    {3, 8333, 0, 0},  // 191
    {2, 8334, 0, 0},  // 192
    {3, 8335, 0, 0},  // 193
    {2, 8336, 0, 0},  // 194
    {3, 8337, 0, 0},  // 195
    {3, 8338, 0, 0},  // 196
    {3, 8339, 0, 0},  // 197
    {3, 8340, 0, 0},  // 198
    {2, 8341, 0, 0},  // 199
    {0, 8400, 0, 0},  // 200
    {1, 8401, 0, 0},  // 201
    {2, 8402, 0, 0},  // 202
    {3, 8403, 0, 0},  // 203
    {4, 8404, 0, 1},  // 204
    {3, 8500, 0, 0},  // 205
    {3, 8501, 0, 0},  // 206
    {3, 8502, 0, 0},  // 207
    {3, 8503, 0, 0},  // 208
    {3, 8504, 0, 0},  // 209
    {2, 8505, 0, 0},  // 210
    {3, 8506, 0, 0},  // 211
    {3, 8507, 0, 0},  // 212
    {3, 8508, 0, 0},  // 213
    {3, 8509, 0, 0},  // 214
    {3, 8510, 0, 0},  // 215
    {3, 8511, 0, 0},  // 216
    {3, 8512, 0, 0},  // 217
    {3, 8513, 0, 0},  // 218
    {3, 8514, 0, 0},  // 219
    {3, 8516, 0, 0},  // 220
    {3, 8517, 0, 0},  // 221
    {3, 8518, 0, 0},  // 222
    {3, 8600, 0, 0},  // 223
    {3, 8601, 0, 0},  // 224
    {3, 8700, 0, 1},  // 225
    {3, 8701, 0, 1},  // 226
    {3, 8702, 0, 0},  // 227
    {3, 8703, 0, 0},  // 228
    {3, 8704, 0, 0},  // 229
    {3, 8705, 0, 0},  // 230
    {1, 8706, 0, 0},  // 231
    {1, 8707, 0, 0},  // 232
    {3, 8710, 0, 0},  // 233
    {3, 8711, 0, 0},  // 234
    {3, 8712, 0, 0},  // 235
    {3, 8720, 0, 0},  // 236
    {3, 8721, 0, 0},  // 237
    {3, 8722, 0, 0},  // 238
    {3, 8723, 0, 1},  // 239
    {3, 8724, 0, 0},  // 240
    {1, 8725, 0, 0},  // 241
    {3, 8726, 0, 0},  // 242
    {3, 8730, 0, 1},  // 243
    {3, 8731, 0, 1},  // 244
    {3, 8732, 0, 0},  // 245
    {3, 8733, 0, 0},  // 246
    {3, 8734, 0, 0},  // 247
    {3, 8735, 0, 0},  // 248
    {3, 8736, 0, 0},  // 249
    {3, 8737, 0, 1},  // 250
    {3, 8738, 0, 1},  // 251
    {3, 8739, 0, 1},  // 252
    {3, 8750, 0, 0},  // 253
    {1, 8751, 0, 0},  // 254
    {3, 8752, 0, 1},  // 255
    {3, 8753, 0, 1},  // 256
    {3, 8754, 0, 0},  // 257
    {3, 8755, 0, 0},  // 258
    {3, 8756, 0, 0},  // 259
    {3, 8757, 0, 0},  // 260
    {3, 8758, 0, 0},  // 261
    {3, 8759, 0, 0},  // 262
    {3, 8760, 0, 1},  // 263
    {3, 8770, 0, 0},  // 264
    {3, 8771, 0, 0},  // 265
    {3, 8780, 0, 0},  // 266
    {3, 8781, 0, 0},  // 267
    {3, 8782, 0, 0},  // 268
    {3, 8785, 0, 0},  // 269
    {3, 8786, 0, 0},  // 270
    {3, 8787, 0, 0},  // 271
    {3, 8788, 0, 0},  // 272
    {2, 8789, 0, 0},  // 273
    {3, 8790, 0, 0},  // 274
    {3, 8800, 0, 0},  // 275
    {3, 8801, 0, 0},  // 276
    {3, 8802, 0, 0},  // 277
    {3, 8803, 0, 0},  // 278
    {3, 8804, 0, 0},  // 279
    {3, 8805, 0, 0},  // 280
    {3, 8806, 0, 0},  // 281
    {3, 8807, 0, 0},  // 282
    {3, 8808, 0, 0},  // 283
    {3, 8809, 0, 0},  // 284
    {3, 8810, 0, 0},  // 285
    {3, 8811, 0, 0},  // 286
    {3, 8812, 0, 0},  // 287
    {3, 8813, 0, 0},  // 288
    {3, 8814, 0, 0},  // 289
    {3, 8815, 0, 0},  // 290
    {3, 8816, 0, 0},  // 291
    {3, 8817, 0, 0},  // 292
    {3, 8818, 0, 0},  // 293
    {3, 8819, 0, 0},  // 294
    {3, 8820, 0, 0},  // 295
    {3, 8821, 0, 0},  // 296
    {3, 8822, 0, 0},  // 297
    {3, 8823, 0, 0},  // 298
    {3, 8824, 0, 0},  // 299
    {3, 8825, 0, 0},  // 300
    {4, 8826, 0, 1},  // 301
    {3, 8827, 0, 0},  // 302
    {1, 8828, 0, 0},  // 303
    {3, 8900, 0, 1},  // 304
    {3, 8901, 0, 1},  // 305
    {3, 8902, 0, 1},  // 306
    {3, 8903, 0, 0},  // 307
    {4, 8904, 0, 1},  // 308
    {4, 8905, 0, 0},  // 309
    {2, 8950, 0, 0},  // 310
    {2, 8951, 0, 0},  // 311
    {2, 8952, 0, 0},  // 312
    {2, 8953, 0, 0},  // 313
    {2, 8954, 0, 0},  // 314
    {2, 8955, 0, 0},  // 315
    {1, 8956, 0, 0},  // 316
    {2, 8957, 0, 0},  // 317
    {3, 8958, 1, 0},  // 318
    {3, 8959, 1, 0},  // 319
    {2, 8960, 1, 0},  // 320
    {2, 8961, 0, 0},  // 321
    {1, 8962, 0, 0},  // 322
    {2, 8963, 0, 0},  // 323
    {2, 8964, 0, 0},  // 324
    {2, 8965, 0, 0},  // 325
    {2, 8966, 0, 0},  // 326
    {2, 8967, 0, 0},  // 327
    {2, 8968, 0, 0},  // 328
    {3, 8969, 1, 0},  // 329
    {1, 8970, 0, 0},  // 330
    {2, 8971, 0, 0},  // 331
    {2, 8972, 0, 0},  // 332
    {1, 8973, 0, 0},  // 333
    {3, 8974, 1, 0},  // 334
    {2, 8975, 1, 0},  // 335
    {3, 8976, 1, 0},  // 336
    {2, 8977, 1, 0},  // 337
    {3, 8978, 0, 0},  // 338
};

const char* const sTexteDeutsch[kDiagNumCodes] = {
    "OK",
    "Diagnosequittung",
    "Steuerungshochlauf gestartet",
    "Steuerungshochlauf beendet",
    "Programm gestartet",
    "Programm-Autostart aktiv",
    "Programm gestoppt",
    "Steuerung angemeldet",
    "Steuerung abgemeldet",
    "Programm zurückgesetzt",
    "Datei schreiben",
    "Verbindung zu WEBS",
    "Verbindung zu WEBS getrennt",
    "Steuerung mit TCP/IP-Server verbunden",
    "Steuerung von TCP/IP-Server getrennt",
    "Dateisystem <ide0:> repariert",
    "Steuerungsreset",
    "CanOpen Emergency-Meldung zurückgesetzt",
    "CanOpen Node-Guarding-Fehler behoben",
    "CanOpen Knoten Fehlerinfo",
    "Programmzyklusüberwachung geändert",
    "Werte der Zyklusüberwachung geändert",
    "FC_SetTaskPriority() aufgerufen",
    "Steuerung heruntergefahren",
    "Modem verbunden",
    "Modem getrennt",
    "Anwenderausnahme",
    "Datei zum Schreiben geöffnet",
    "Datei nach Schreiben geschlossen",
    "USV OK",
    "USV aktiv - keine Netzspannung",
    "USV Stromversorgung OK",
    "USV beginnt Retainbereich zu sichern",
    "USV Retainbereich gesichert",
    "USV Programmtasks beendet",
    "USV aktiv - System wird heruntergefahren",
    "USV Neustart der Steuerung gestartet",
    "Batterie leer",
    "NvRam/RTC Spannungsausfall erkannt",
    "Datei gelöscht",
    "Datei kopiert",
    "Datei umbenannt",
    "SERCOS Phase umgeschaltet",
    "SERCOS Konfiguration erkennen",
    "SERCOS Firmware-Download",
    "Fehler beim Dateischreiben erkannt",
    "FPGA Firmware-Download",
    "PIC Firmware-Download",
    "VQ-5 Firmware-Download",
    "keine Reaktion von Windows",
    "Steuerungstyp",
    "SERCOS erweiterte Diagnose (MASTER)",
    "USV aktiv Übertemperatur",
    "Steuerungstemperatur außerhalb Bereich",
    "Steuerungsmeldung HW-Monitor",
    "Steuerung Versorgungsspannung niedrig",
    "Programm Online-Änderung",
    "Zelnor Synchronisation",
    "USV aktiv - IEC-Steuerungstask läuft",
    "USV Zustandswechsel",
    "Retain-Variablen",
    "Motor Überlast",
    "Leistungsteil Übertemperatur",
    "Motor Übertemperatur",
    "Kühlungsfehler",
    "Steuerspannung außerhalb Bereich",
    "Gebersignal außerhalb Bereich",
    "Zwischenkreis Kommunikation nicht möglich",
    "Überstrom",
    "Zwischenkreis Überspannung",
    "Zwischenkreis Unterspannung",
    "Phasenfehler (Netzversorgung)",
    "Abschaltung wegen Schleppfehler",
    "SERCOS Telegramm ungültig",
    "Bremswiderstandsfehler erkannt",
    "Gerätetypschild nicht lesbar",
    "Gate - Spannungsausfall",
    "Kommutierungsfehler erkannt",
    "Motortypschild nicht lesbar",
    "Fehler serielle Geberschnittstelle",
    "Leistungsteil Kurzschluss / Erdschluss",
    "Leistungsteil Überlast",
    "Bremswiderstand Übertemperatur",
    "Abschaltung wegen Drehzahlgrenze",
    "Safe Torque Off fehlerhaft",
    "Drehmoment Überlast",
    "Motorauslastung hoch",
    "Leistungsteiltemperatur hoch",
    "Motortemperatur hoch",
    "Kühlungsfehler Warnung",
    "Leistungsteilauslastung hoch",
    "Bremswiderstandstemperatur hoch",
    "Phasenausfall Netzversorgung Warnung",
    "Schleppfehlergrenze überschritten",
    "Drehzahlabhängige Stromreduzierung",
    "Externe 24 VDC zu niedrig",
    "Zwischenkreisspannung niedrig",
    "Safe Torque Off aktiv",
    "Motorlos",
    "Motor/Antrieb-Kombination nicht unterstützt",
    "Zwischenkreis Vorladen nicht möglich",
    "Motor StopTimeLim überschritten",
    "Lesefehler Geberposition",
    "Steuerplatine Übertemperatur",
    "Gebertemperatur hoch",
    "Zwischenkreis Kurzschluss / Erdschluss",
    "Zwischenkreis Erdschluss",
    "Zwischenkreis Überlast",
    "24 VDC Versorgung Überlast",
    "Interner Spannungsfehler 15V",
    "Interner Spannungsfehler 12V",
    "Phase L1 fehlt",
    "Phase L2 fehlt",
    "Phase L3 fehlt",
    "Zwischenkreis Entladen nicht möglich",
    "Phase L1 fehlt Meldung",
    "Phase L2 fehlt Meldung",
    "Phase L3 fehlt Meldung",
    "Zwischenkreisauslastung hoch",
    "24 VDC Versorgung hoch",
    "Zwischenkreis Entladen verzögert",
    "Leistungsteil Unterspannung",
    "Steuerplatinentemperatur hoch",
    "Verdrahtungsfehler O_0",
    "SERCOS Slave C1D Fehler erkannt",
    "SERCOS C1D herstellerspez. Fehler erkannt",
    "SERCOS Slave C2D Warnung erkannt",
    "SERCOS C2D herstellerspez. Warnung erkannt",
    "SERCOS Slave C3D Betriebszustand",
    "SERCOS C3D herstellerspezifischer Status",
    "SERCOS Slave Kommunikationsstörung erkannt",
    "Geberposition nicht verfügbar",
    "Geberkommunikationsstörung erkannt",
    "Geber erweiterte Diagnosemeldung",
    "Gebermeldung (Spurüberwachung)",
    "Zwischenkreisstrom hoch",
    "Bremswiderstand Überlast",
    "Leistungsplatine Übertemperatur",
    "Geräteinterner Fehler erkannt",
    "Bremswiderstandsauslastung hoch",
    "Leistungsplatinentemperatur hoch",
    "Lüfterfehler erkannt",
    "Externe 24 VDC Versorgung hoch",
    "Geräte-Fallback-Firmware aktiv",
    "HW/SW-Kombination nicht unterstützt",
    "Gerätefehler erkannt",
    "Zwischenkreisspannung hoch",
    "fehlerhafte logische Adresse des Parameters",
    "fehlerhafter Parametertypcode",
    "fehlerhafte Konfigurationsdatei",
    "fehlerhafte Parameterdatei",
    "Programm kann nicht geladen werden",
    "unzulässiger Parameterwert",
    "fehlerhafter ObjTyp der LogAdr",
    "Hardwaremodul existiert nicht",
    "letzter Hochlauf fehlgeschlagen",
    "Hochlauf fehlgeschlagen",
    "ungültige Konfiguration",
    "Programm Division durch Null",
    "Koprozessor Segmentüberlauf",
    "Stackfehler",
    "allgemeiner Schutzfehler",
    "Koprozessorfehler",
    "Speichergrenze überschritten",
    "arithmetischer Überlauf",
    "Doppelfehler",
    "ungültiges Taskzustandssegment",
    "kein Speichersegment",
    "fehlerhafte Speichersegmentausrichtung",
    "Koprozessor Divisionsfehler",
    "Parameterverschiebung fehlgeschlagen",
    "starke Zykluszeitüberschreitung",
    "nicht benutzt 314",
    "Bibliotheksfunktion nicht implementiert",
    "NvRam Daten ungültig",
    "Programmzykluszeit überschritten",
    "Programm berechnetes Profil gelöscht",
    "TPEdge bei 4ms ungültig",
    "unzulässiger Feldzugriff (check)",
    "Division durch Null (check)",
    "Ausnahme durch IEC-Task",
    "Zeichenkette zu lang",
    "USV Fehler erkannt",
    "Datei beschädigt",
    "Programmfunktion nicht unterstützt",
    "CamTrack ungültige PositionSource",
    "CamTrack ungültige Destination",
    "CamTrack ungültige Bitnummer",
    "Programm Masterauftrag nicht ausführbar",
    "",
    "",
    "Zelnor Datenempfang nicht möglich",
    "Zelnor Datenempfang Störung erkannt",
    "Zelnor Synchronisation nicht möglich",
    "Zelnor Sync Störung erkannt",
    "Parameter DynProgDataSize Wert hoch",
    "USV Batterie nicht geladen",
    "USV aktiv - Systemtemperatur hoch",
    "Bereichsüberschreitung (check)",
    "CamTrack ungültiger PositionType",
    "Programm Diagnosemeldung Klasse 0",
    "Programm Diagnosemeldung Klasse 1",
    "Programm Diagnosemeldung Klasse 2",
    "Programm Diagnosemeldung Klasse 3",
    "Programm Diagnosemeldung Klasse 4",
    "SERCOS Slave mit doppelter Adresse",
    "SERCOS Slave nicht gefunden",
    "SERCOS Ring nicht geschlossen",
    "SERCOS Servicekanalfehler erkannt",
    "SERCOS Lesezyklusüberlauf",
    "SERCOS Master Kommunikationsstörung erkannt",
    "SERCOS Master Kommunikation nicht möglich",
    "SERCOS Schreibzyklusüberlauf",
    "SERCOS Hochlauf nicht möglich",
    "SERCOS Slave SW nicht unterstützt",
    "SERCOS Interrupt verloren",
    "CPU-Zeitüberlauf",
    "SERCOS falscher Gerätetyp",
    "SERCOS Download nicht möglich",
    "SERCOS Download Konfigurationsdatei",
    "SERCOS falsche Geräteposition",
    "SERCOS Adressierung nicht eindeutig",
    "SERCOS zu viele reale Slaves",
    "Master-Geber Kommunikation nicht möglich",
    "Master-Geber Signal außerhalb Bereich",
    "CAN Layer 2 Treiberfehler",
    "CAN Layer2 Initialisierungsfehler",
    "CAN Layer2 Einzelfehler erkannt",
    "CAN Layer2 Fehler erreichen Warngrenze",
    "CAN Layer2 passiv geschaltet",
    "CAN Layer 2 Systemfehler",
    "CAN Layer2 Fehler unter Warngrenze",
    "CAN Layer2 aktiv geschaltet",
    "Kommunikationsfehler",
    "Kommunikationsfehler / Adapter",
    "keine EtherNet/IP Konfigurationsdaten",
    "kein Modul gefunden",
    "Modul nicht bereit",
    "kein zyklisches Telegramm",
    "keine Profibus Konfigurationsdaten",
    "kein E/A-Bereich erkannt",
    "Firmware des Moduls wurde ersetzt",
    "Firmware des Moduls ist fehlerhaft",
    "fehlerhafte Masterparameterdaten",
    "automatische Busdeaktivierung",
    "Slave antwortet nicht",
    "schwerer Busfehler",
    "Buskurzschluss erkannt",
    "Bustelegramme abgewiesen",
    "kein E/A-Datenaustausch mit Slave",
    "doppelte IEC-Adresse vergeben",
    "konf. E/A-Daten > zulässiger E/A-Bereich",
    "doppelte Profibusadresse vergeben",
    "CanOpen Knoten existiert nicht",
    "CanOpen Knoten nicht konfiguriert",
    "keine CanOpen EDS-Datei vorhanden",
    "Initialisierung CanOpen Modul fehlgeschlagen",
    "CanOpen Emergency-Meldung",
    "CanOpen Node-Guarding-Fehler",
    "CanOpen DPM Zugriffszeitüberschreitung",
    "CanOpen Konfigurationsfehler",
    "Applikationsobjektgröße nicht unterstützt",
    "Applikationsobj. maximale Anzahl erreicht",
    "keine Konfigurationsdaten",
    "Optionsmodulbereich überschritten",
    "Doppelte IRQ-Konfiguration der Optionsmodule",
    "Geberausgangsfrequenz > 1MHz",
    "Master-Geber keine Verbindung",
    "Master-Geber Signal außerhalb Bereich",
    "Hardwaredefekt erkannt",
    "Asynchron zum SERCOS Bus",
    "Konfigurationsfehler",
    "Verdrahtungsfehler erkannt",
    "Tolbus Kommunikationsstörung erkannt",
    "Modulfehler erkannt",
    "zu wenig Speicher",
    "Fehler beim Lesen der FAT",
    "Fehler beim Schreiben der FAT",
    "Inkonsistenz der FATs",
    "beschädigter Cluster erkannt",
    "beschädigter Dateiname erkannt",
    "beschädigte Dateigröße erkannt",
    "mehrfach benutzter Cluster/Block erkannt",
    "beschädigter Verzeichnisname erkannt",
    "zirkulär verkettete Cluster/Blöcke erkannt",
    "Fehler beim Lesen des Verzeichniseintrags",
    "Fehler beim Schreiben des Verzeichniseintrags",
    "verlorener Cluster/Block gefunden",
    "Gerät <ide0:> nicht gefunden",
    "Initialisierung von <ide0:> fehlgeschlagen",
    "Fehler bei Funktion mit <ide0:>",
    "Boootrom.sys",
    "kein Gerätename",
    "Datei nicht gefunden",
    "Fehler beim Öffnen der Datei",
    "Fehler beim Lesen der Datei",
    "Datei nicht zusammenhängend",
    "Fehler beim Lesen des Clusters",
    "Dateiinhalt unterschiedlich",
    "Kein Dateiname",
    "ungültige Verzeichnisgröße",
    "PIC Update nicht möglich",
    "Steuerung Abschaltung/Hardwaremonitor",
    "Bibliothek",
    "Softwarefehler (Task angehalten)",
    "Softwarefehler (ungültiger Opcode)",
    "Softwarefehler (Seitenfehler)",
    "Softwarefehler entdeckt (class 3)",
    "Softwarefehler entdeckt (class 4)",
    "FC_UserRefGeneratorStart nicht möglich",
    "SERCOSIII NRT-Kanal Treiber erfolgreich initialisiert",
    "SERCOSIII NRT-Kanal Treiber mit VxWorks verbunden",
    "SERCOSIII NRT-Kanal Treiber mit PHY-Treiber verbunden",
    "SERCOSIII NRT-Kanal Treiber von VxWorks getrennt",
    "SERCOSIII NRT-Kanal Treiber von PHY-Treiber getrennt",
    "SERCOSIII NRT-Kanal Fehler aufgetreten",
    "Erweiterte SERCOSIII NRT-Kanal Treiberinformation",
    "SERCOS Bustopologie geändert",
    "Geberkommunikation nicht möglich",
    "Netzschützfehler erkannt",
    "Ungültige Einstellung Netzspannungsmodus",
    "Phasenausfall Meldung",
    "Variable nicht aufgezeichnet",
    "NRT IP-Adr. nicht in IPAddressRangeStatic",
    "NRT IPAddressRangeDynamic erschöpft",
    "NRT IP-Parameter lesen nicht möglich",
    "NRT IP-Parameter schreiben nicht möglich",
    "NRT IP-Parameter Gerät unterschiedlich",
    "NRT Netzwerküberlappung erkannt",
    "Motorkabel nicht angeschlossen",
    "Schneller Gerätetausch",
    "Schneller Gerätetausch nicht erfolgreich",
    "NRT Gateway nicht im Netzwerk",
    "Programm-Download",
    "Bremsspannung zu niedrig",
    "Motorkommutierung ungültig",
    "Netzphasen falsch verdrahtet",
    "Motortemperatur nicht verfügbar",
    "InverterEnableConfig ungültig",
};

const char* const sTexteEnglisch[kDiagNumCodes] = {
    "OK",
    "Diagnosis acknowledgement",
    "Controller boot started",
    "Controller boot finished",
    "Program started",
    "Program automatic start active",
    "Program stopped",
    "Controller login",
    "Controller logout",
    "Program reset",
    "File write",
    "connect to WEBS",
    "disconnect from WEBS",
    "Controller connect to TCP/IP server",
    "Controller disconnect from TCP/IP server",
    "filesystem <ide0:> repaired",
    "Controller reset",
    "CanOpen emergency message reset",
    "CanOpen node guarding error resolved",
    "CanOpen node error info",
    "Program cycle check has changed",
    "Program cycle check values are changed",
    "FC_SetTaskPriority() called",
    "Controller shutdown",
    "modem connected",
    "modem disconnected",
    "user exception",
    "File write open",
    "File write close",
    "UPS OK",
    "UPS active - no power",
    "UPS power supply OK",
    "UPS begin saving retain area",
    "UPS retain area saved",
    "UPS program tasks terminated",
    "UPS active - system shutdown started",
    "UPS controller rebooting started",
    "Battery low",
    "NvRam/RTC power fail detected",
    "file removed",
    "file copied",
    "file renamed",
    "SERCOS phase switched",
    "SERCOS detect configuration",
    "SERCOS firmware download",
    "File write error detected",
    "FPGA firmware download",
    "PIC firmware download",
    "VQ-5 firmware download",
    "no reaction from Windows",
    "Controller type",
    "SERCOS extended diagnosis (MASTER)",
    "UPS active overtemperature",
    "Controller temperature out of range",
    "Controller message HW monitor",
    "Controller power supply low",
    "Program online change",
    "Zelnor synchronization",
    "UPS active - IEC-control task running",
    "UPS changing state",
    "Retain variables",
    "Motor overload",
    "Power stage overtemperature",
    "Motor overtemperature",
    "Cooling error",
    "Control voltage out of range",
    "Encoder signal out of range",
    "DC bus contr. communication not possible",
    "Overcurrent",
    "DC bus overvoltage",
    "DC bus undervoltage",
    "phase error (power supply)",
    "Shutdown due to tracking deviation",
    "SERCOS telegram invalid",
    "Braking resistor error detected",
    "Device type plate not readable",
    "Gate - power failure",
    "Commutation error detected",
    "Motor type plate not readable",
    "error on serial interface to encoder",
    "Power stage short-circuit / ground fault",
    "Power stage overload",
    "Braking resistor overtemperature",
    "Shutdown due to velocity limit",
    "Safe Torque Off incorrect",
    "Torque overload",
    "Motor load high",
    "Power stage temperature high",
    "Motor temperature high",
    "cooling error warning",
    "Power stage load high",
    "Temperature of braking resistor high",
    "phase failure of power supply warning",
    "Tracking deviation limit exceeded",
    "Speed-dependent current reduction",
    "External 24 VDC too low",
    "DC bus voltage low",
    "Safe Torque Off active",
    "Motorless",
    "Motor/Drive combination not supported",
    "DC bus precharge not possible",
    "Motor StopTimeLim exceeded",
    "reading error encoderposition",
    "Control board overtemperature",
    "Encoder temperature high",
    "DC bus short-circuit / ground fault",
    "DC bus ground fault",
    "DC bus overload",
    "24 VDC power supply overload",
    "Internal voltage error 15V",
    "Internal voltage error 12V",
    "Phase L1 missing",
    "Phase L2 missing",
    "Phase L3 missing",
    "DC bus discharge not possible",
    "Phase L1 missing message",
    "Phase L2 missing message",
    "Phase L3 missing message",
    "DC bus load high",
    "24 VDC power supply high",
    "DC bus discharge delayed",
    "Power stage undervoltage",
    "Control board temperature high",
    "wiring error O_0",
    "SERCOS Slave C1D error detected",
    "SERCOS C1D man.-specific error detected",
    "SERCOS Slave C2D warning detected",
    "SERCOS C2D man.specific warning detected",
    "SERCOS Slave C3D operation status",
    "SERCOS C3D manufacturer-specific status",
    "SERCOS Slave comm. disturbance detected",
    "Encoder position not accessible",
    "Encoder communication disturbance detected",
    "Encoder extended diagnosis message",
    "Encoder message (track monitoring)",
    "DC bus current high",
    "Braking resistor overload",
    "Power board overtemperature",
    "Device internal error detected",
    "Braking resistor load high",
    "Power board temperature high",
    "Fan error detected",
    "External 24 VDC power supply high",
    "Device fallback firmware active",
    "HW/SW combination not supported",
    "Device err detected",
    "DC bus voltage high",
    "faulty logical address of parameter",
    "faulty parameter type code",
    "faulty configuration file",
    "faulty parameter file",
    "Program cannot be loaded",
    "impermissible parameter value",
    "faulty ObjType of LogAdr",
    "hardware module does not exist",
    "last boot failed",
    "boot failed",
    "invalid configuration",
    "Program divide by zero",
    "coprocessor segment overflow",
    "stack error",
    "general protection error",
    "coprocessor error",
    "memory limit exceeded",
    "arithmetic overflow",
    "double execution error",
    "invalid task state segment",
    "no memory segment",
    "faulty memory segment adjustment",
    "coprocessor division error",
    "parameter relocation failed",
    "excessive cycle time overrun",
    "not used 314",
    "library function not implemented",
    "NvRam data not valid",
    "Program cycle time overrun",
    "Program calculated profile deleted",
    "TPEdge not valid at 4ms",
    "bad array access (check)",
    "division by zero (check)",
    "exception by IEC task",
    "string too long",
    "UPS failure detected",
    "File corrupt",
    "Program function not supported",
    "CamTrack invalid PositionSource",
    "CamTrack invalid Destination",
    "CamTrack invalid Bitnumber",
    "Program master job not executable",
    "",
    "",
    "Zelnor receiving data not possible",
    "Zelnor receiving data dist.detected",
    "Zelnor synchronization not possible",
    "Zelnor Sync distrubance detected",
    "Parameter DynProgDataSize value high",
    "UPS battery not charged",
    "UPS active - system temperature high",
    "out of range (check)",
    "CamTrack invalid PositionType",
    "Program diagnosis message class 0",
    "Program diagnosis message class1",
    "Program diagnosis message class 2",
    "Program diagnosis message class 3",
    "Program diagnosis message class 4",
    "SERCOS slave with duplicate address",
    "SERCOS slave not found",
    "SERCOS loop not closed",
    "SERCOS service channel error detected",
    "SERCOS read cycle overflow",
    "SERCOS Master comm. disturbance detected",
    "SERCOS Master communication not possible",
    "SERCOS write cycle overflow",
    "SERCOS run-up not possible",
    "SERCOS slave SW not supported",
    "SERCOS interrupt lost",
    "CPU time overflow",
    "SERCOS wrong device type",
    "SERCOS download not possible",
    "SERCOS download configuration file",
    "SERCOS wrong device position",
    "SERCOS addressing not unique",
    "SERCOS too many real slaves",
    "Master Encoder communication not possible",
    "Master Encoder signal out of range",
    "CAN layer 2 driver error",
    "CAN layer2 init error",
    "CAN layer2 single error dedected",
    "CAN layer2 errors reach warning limit",
    "CAN layer2 switched passive",
    "CAN layer 2 system error",
    "CAN layer2 errors below warning limit",
    "CAN layer2 switched active",
    "communication error",
    "communication error / adapter ",
    "no EtherNet/IP config data",
    "no module found",
    "module not ready",
    "no cyclic telegram",
    "no profibus config data",
    "no I/O area detected",
    "firmware of the module was replaced",
    "firmware of the module is incorrect",
    "bad master parameter data",
    "automatic bus deactivation",
    "slave not responding",
    "fatal bus error",
    "bus short circuit detected",
    "reject bus telegramms",
    "no I/O dataexchange with slave",
    "double IEC address assigned",
    "conf. I/O data > permissible IO area",
    "double profibus address assigned",
    "CanOpen node does not exist",
    "CanOpen node not configured",
    "no CanOpen EDS file exists",
    "initialisation CanOpen modul failed",
    "CanOpen emergency message",
    "CanOpen node guarding error",
    "CanOpen DPM access timeout",
    "CanOpen config error",
    "application object size not supported",
    "application obj. max count limit reached",
    "no config data",
    "Option-modules area exceeded",
    "Double IRQ config of the option-modules",
    "Encoder Output frequence > 1MHz",
    "Master Encoder no connection",
    "Master Encoder signal out of range",
    "Hardware defect detected",
    "Asynchronous to SERCOS bus",
    "configuration error",
    "Wiring error detected",
    "Tolbus comm. disturbance detected",
    "Module error detected",
    "insufficient memory",
    "error reading FAT",
    "error writing FAT",
    "inconsistency of FAT's",
    "corrupt cluster detected",
    "corrupt filename detected",
    "corrupt file size detected",
    "multiple used cluster/block detected",
    "corrupt directory name detected",
    "circular linked clusters/blocks detected",
    "error reading directory entry",
    "error writing directory entry",
    "lost cluster/block found",
    "device <ide0:> not found",
    "initialization of <ide0:> failed",
    "error using function with <ide0:>",
    "Boootrom.sys",
    "no devicename",
    "File not found",
    "file open error",
    "file read error",
    "file not continous",
    "cluster read error",
    "contents of file different",
    "No filename",
    "invalid directorysize",
    "PIC update not possible",
    "Controller power-off/hardware monitor",
    "library",
    "Software error (suspend Task)",
    "Software error (invalid opcode)",
    "Software error (page fault)",
    "Software error detected (class 3)",
    "Software error detected (class 4)",
    "FC_UserRefGeneratorStart not possible",
    "SERCOSIII NRT Channel Treiber initialized successfully",
    "SERCOSIII NRT Channel Treiber has been connected to VxWorks",
    "SERCOSIII NRT Channel Treiber has been connected to PHY driver",
    "SERCOSIII NRT Channel Treiber has been disconnected from VxWorks",
    "SERCOSIII NRT Channel Treiber has been disconnected from PHY driver",
    "SERCOSIII NRT Channel failure occured",
    "Extended SERCOSIII NRT Channel driver information",
    "SERCOS bus topology changed",
    "Encoder communication not possible",
    "Mains contactor error detected",
    "Invalid mains voltage mode setting",
    "Phase missing message",
    "Variable not traced",
    "NRT IP addr not in IPAddressRangeStatic",
    "NRT IPAddressRangeDynamic used up",
    "NRT IP parameter read not possible",
    "NRT IP parameter write not possible",
    "NRT IP parameters device different",
    "NRT network overlapping detected",
    "Motor cable not connected",
    "Fast Device Replacement",
    "Fast Device Replacement not successful",
    "NRT gateway not in network",
    "Program download",
    "Brake voltage too low",
    "Motor commutation invalid",
    "Mains phases wiring not correct",
    "Motor temperature not available",
    "InverterEnableConfig invalid",
};
