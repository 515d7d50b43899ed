#include "format/tool_texts.h"

#include "format/text_lang.h"

#include <qvr/ptr.h>

#include <nlohmann/json.hpp>

#include <array>

namespace ddhost {

namespace {

// One text: its key, its id for the page, and the English, German, French and romanised Japanese ("kt") words.
// The "kt" segments follow the module's own romanisation ("nn", "ltu", "si", "tu").
struct Entry {
    Tx key;
    std::string_view id;
    std::string_view en, de, fr, kt;
};

constexpr std::array<Entry, static_cast<size_t>(Tx::count_)> kTable = {{
    {Tx::tag, "tag", "Tag", "Messstellenname", "Repère", "tagu"},
    {Tx::status, "status", "Device status", "Gerätestatus", "État de l'appareil", "kiki sutetasu"},
    {Tx::lang, "lang", "Language", "Sprache", "Langue", "genngo"},
    {Tx::invalid, "invalid", "show unavailable items", "nicht verfügbare zeigen", "montrer les éléments indisponibles",
     "siyou dekinai koumokumo hyouzi"},
    {Tx::methods, "methods", "Methods", "Methoden", "Méthodes", "mesoltudo"},
    {Tx::online, "online", "online", "verbunden", "connecté", "setuzoku tyuu"},
    {Tx::offline, "offline", "no connection", "keine Verbindung", "pas de connexion", "setuzoku nasi"},
    {Tx::fine, "fine", "no status bit set", "kein Statusbit gesetzt", "aucun bit d'état", "sutetasu biltuto nasi"},
    {Tx::edit, "edit", "Edit", "Ändern", "Modifier", "hennsyuu"},
    {Tx::send, "send", "Send", "Senden", "Envoyer", "sousinn"},
    {Tx::cancel, "cancel", "Cancel", "Abbrechen", "Annuler", "kyannseru"},
    {Tx::ro, "ro", "read only", "nur lesen", "lecture seule", "yomitori sennyou"},
    {Tx::wo, "wo", "write only", "nur schreiben", "écriture seule", "kakikomi sennyou"},
    {Tx::unavailable, "unavailable", "unavailable", "nicht verfügbar", "indisponible", "siyou fuka"},
    {Tx::abort, "abort", "Abort", "Abbruch", "Abandon", "tyuusi"},
    {Tx::close, "close", "Close", "Schließen", "Fermer", "toziru"},
    {Tx::ok, "ok", "OK", "OK", "OK", "OK"},
    {Tx::running, "running", "running…", "läuft…", "en cours…", "ziltukou tyuu…"},
    {Tx::written, "written", "Written", "Geschrieben", "Écrit", "kakikomi kannryou"},
    {Tx::range, "range", "range", "Bereich", "plage", "hanni"},
    {Tx::chars, "chars", "characters", "Zeichen", "caractères", "mozi"},
    {Tx::run, "run", "Run", "Starten", "Lancer", "ziltukou"},
    {Tx::token_needed, "tokenNeeded", "This server wants its token: open the address printed by ddhost serve.",
     "Dieser Server verlangt sein Token: die von ddhost serve ausgegebene Adresse öffnen.",
     "Ce serveur exige son jeton : ouvrir l'adresse affichée par ddhost serve.",
     "kono sa-ba-wa to-kunn ga hituyou desu: ddhost serve ga hyouzi sita adoresu wo hiraite kudasai."},
    {Tx::needs_device, "needsDevice", "needs a device", "braucht ein Gerät", "exige un appareil", "kiki ga hituyou"},
    {Tx::file, "file", "saved configuration", "gespeicherte Konfiguration", "configuration enregistrée",
     "hozonn sareta settei"},
    {Tx::saved, "saved", "Saved", "Gespeichert", "Enregistré", "hozonn zumi"},
    {Tx::refresh, "refresh", "Refresh", "Aktualisieren", "Actualiser", "saiyomikomi"},
    {Tx::lost_since, "lostSince", "no connection since {1}", "keine Verbindung seit {1}", "pas de connexion depuis {1}",
     "{1} kara setuzoku nasi"},
    {Tx::universal_identity, "universal.identity", "Identity", "Identität", "Identité", "sikibetu"},
    {Tx::universal_live, "universal.live", "Live values", "Messwerte", "Valeurs mesurées", "sokuteiti"},
    {Tx::date_needed, "dateNeeded", "{1}: a date is needed", "{1}: ein Datum ist nötig", "{1} : une date est requise",
     "{1}: hiduke ga hituyou"},
    {Tx::not_a_number, "notNumber", "{1}: not a number", "{1}: keine Zahl", "{1} : pas un nombre",
     "{1}: suuzi dewa nai"},
    {Tx::at_most_chars, "atMost", "{1}: at most {2} characters", "{1}: höchstens {2} Zeichen",
     "{1} : au plus {2} caractères", "{1}: saidai {2} mozi"},
    {Tx::only_chars, "onlyChars", "{1}: only A–Z, digits, space and {2}", "{1}: nur A–Z, Ziffern, Leerzeichen und {2}",
     "{1} : seulement A–Z, chiffres, espace et {2}", "{1}: A–Z, suuzi, supe-su, {2} nomi"},
    {Tx::pane_online, "pane.online", "Online", "Online", "En ligne", "onnrainn"},
    {Tx::pane_offline, "pane.offline", "Offline", "Offline", "Hors ligne", "ofurainn"},
    {Tx::pane_diagnosis, "pane.diagnosis", "Diagnosis", "Diagnose", "Diagnostic", "sinndann"},
    {Tx::pane_simulation, "pane.simulation", "Simulation", "Simulation", "Simulation", "simyure-syonn"},
    {Tx::pane_observe, "pane.observe", "Observe", "Beobachten", "Observation", "kannsi"},
    {Tx::method_finished, "method.finished", "The method has finished.", "Die Methode ist beendet.",
     "La méthode est terminée.", "mesoltudo wa syuuryou simasita."},
    {Tx::method_aborted, "method.aborted", "The method was aborted; its abort processing has run.",
     "Die Methode wurde abgebrochen; ihre Abbruchbehandlung ist gelaufen.",
     "La méthode a été interrompue ; son traitement d'interruption a été exécuté.",
     "mesoltudo wa tyuusi saremasita; tyuusi syori wa ziltukou zumi desu."},
    {Tx::method_error, "method.error", "The method ended with an error ({1}).",
     "Die Methode endete mit einem Fehler ({1}).", "La méthode s'est terminée sur une erreur ({1}).",
     "mesoltudo wa era- de syuuryou simasita ({1})."},
    {Tx::method_abort_requested, "method.abortRequested", "Abort requested.", "Abbruch angefordert.",
     "Interruption demandée.", "tyuusi wo youkyuu simasita."},
    {Tx::method_orphaned, "method.orphaned", "No page has followed the method for {1} s: aborted.",
     "Keine Seite hat die Methode {1} s lang verfolgt: abgebrochen.",
     "Aucune page n'a suivi la méthode pendant {1} s : interrompue.",
     "{1} byou kann pe-zi ga mesoltudo wo miteinai tame tyuusi simasita."},
    {Tx::method_read_after_failed, "method.readAfterFailed", " Reading the device afterwards failed: {1}",
     " Das Gerät danach zu lesen schlug fehl: {1}", " La lecture de l'appareil ensuite a échoué : {1}",
     " sonogo no kiki yomitori ni sippai: {1}"},
    {Tx::ctrl_c_aborts, "cli.ctrlC", "(Ctrl-C aborts the method)", "(Strg-C bricht die Methode ab)",
     "(Ctrl-C interrompt la méthode)", "(Ctrl-C de mesoltudo wo tyuusi)"},
    {Tx::press_enter, "cli.enter", "[Enter] ", "[Enter] ", "[Entrée] ", "[Enter] "},
    {Tx::choice, "cli.choice", "choice [0-{1}]: ", "Auswahl [0-{1}]: ", "choix [0-{1}] : ", "senntaku [0-{1}]: "},
    {Tx::not_a_choice, "cli.notAChoice", "not a choice: \"{1}\"; give a number from 0 to {2} or the choice's text",
     "keine Auswahl: \"{1}\"; eine Zahl von 0 bis {2} oder den Text der Auswahl eingeben",
     "pas un choix : \"{1}\" ; donner un nombre de 0 à {2} ou le texte du choix",
     "senntakusi dewa arimasenn: \"{1}\"; 0 kara {2} no banngou ka senntakusi no mozi wo nyuuryoku"},
    {Tx::input_ended, "cli.inputEnded", "(input ended: no choice)", "(Eingabe beendet: keine Auswahl)",
     "(fin de la saisie : aucun choix)", "(nyuuryoku syuuryou: senntaku nasi)"},
    {Tx::aborted, "cli.aborted", "(aborted)", "(abgebrochen)", "(interrompu)", "(tyuusi)"},
    {Tx::allowed, "cli.allowed", "allowed: {1}", "zulässig: {1}", "autorisé : {1}", "kyoyou: {1}"},
    {Tx::new_value, "cli.newValue",
     "new value (Enter keeps it, c cancels): ", "neuer Wert (Enter behält ihn, c bricht ab): ",
     "nouvelle valeur (Entrée la garde, c annule) : ", "atarasii atai (Enter de sonomama, c de kyannseru): "},
    {Tx::refused, "cli.refused", "refused: {1}", "abgelehnt: {1}", "refusé : {1}", "kyohi: {1}"},
    {Tx::one_of, "allow.oneOf", "one of:", "einer von:", "parmi :", "tugi no uti hitotu:"},
    {Tx::from_to, "allow.fromTo", "from {1} to {2}", "von {1} bis {2}", "de {1} à {2}", "{1} kara {2} made"},
    {Tx::or_word, "allow.or", " or ", " oder ", " ou ", " mataha "},
    {Tx::up_to_chars, "allow.upToChars", "up to {1} characters", "bis {1} Zeichen", "jusqu'à {1} caractères",
     "{1} mozi made"},
    {Tx::a_date, "allow.date", "a date dd/mm/yyyy", "ein Datum TT/MM/JJJJ", "une date jj/mm/aaaa", "hiduke dd/mm/yyyy"},
    {Tx::tree_legend, "cli.treeLegend",
     "[name]  standard menu   + submenu   - variable   * method\n"
     "[RO] read-only   [WO] write-only (no value shown)   [invalid] not valid now (shown with --all)",
     "[Name]  Standardmenü   + Untermenü   - Variable   * Methode\n"
     "[RO] nur lesen   [WO] nur schreiben (kein Wert gezeigt)   [invalid] derzeit ungültig (mit --all gezeigt)",
     "[nom]  menu standard   + sous-menu   - variable   * méthode\n"
     "[RO] lecture seule   [WO] écriture seule (sans valeur)   [invalid] non valide (montré avec --all)",
     "[namae]  hyouzyunn menyu-   + sabumenyu-   - hennsuu   * mesoltudo\n"
     "[RO] yomitori sennyou   [WO] kakikomi sennyou (atai hyouzi nasi)   [invalid] gennzai muukou (--all de hyouzi)"},
    {Tx::read_only_handling, "cli.readOnly", "is read-only now (the module's handling)",
     "ist derzeit schreibgeschützt (Vorgabe des Moduls)", "est en lecture seule pour l'instant (selon le module)",
     "wa gennzai yomitori sennyou (mozyu-ru no siyou)"},
    {Tx::read_only_locked, "cli.locked", "is read-only: the device is locked ({1} {2}); unlock with write {1}=CODE",
     "ist schreibgeschützt: das Gerät ist verriegelt ({1} {2}); entriegeln mit write {1}=CODE",
     "est en lecture seule : l'appareil est verrouillé ({1} {2}) ; déverrouiller avec write {1}=CODE",
     "wa yomitori sennyou: kiki wa roltuku sarete imasu ({1} {2}); write {1}=CODE de roltuku kaizyo"},
    {Tx::nothing_written, "cli.nothingWritten", "nothing written", "nichts geschrieben", "rien n'est écrit",
     "nanimo kakikomi nasi"},
    {Tx::no_description, "diag.noDescription", "no description in the device description",
     "keine Beschreibung in der Gerätebeschreibung", "aucune description dans la description d'appareil",
     "kiki kizyutu ni setumei nasi"},
    {Tx::no_bit_set, "diag.noBitSet", "no bit set", "kein Bit gesetzt", "aucun bit à 1", "biltuto nasi"},
    {Tx::device_status, "cli.deviceStatus", "device status", "Gerätestatus", "état de l'appareil", "kiki sutetasu"},
    {Tx::none_set, "cli.noneSet", "none set", "keins gesetzt", "aucun", "nasi"},
    {Tx::no_status_saved, "cli.noStatusSaved", "none (a saved configuration)", "keiner (gespeicherte Konfiguration)",
     "aucun (configuration enregistrée)", "nasi (hozonn sareta settei)"},
    {Tx::used_by_module, "methods.usedByModule",
     "used by the device description as edit actions or abort methods (not run on their own; marked *):",
     "von der Gerätebeschreibung als Aktionen oder Abbruchmethoden benutzt (nicht einzeln starten; mit * markiert):",
     "utilisées par la description d'appareil comme actions ou méthodes d'interruption (pas à lancer seules ; "
     "marquées *) :",
     "kiki kizyutu ga akusyonn mataha tyuusi mesoltudo tosite siyou (tanndoku de ziltukou sinai; * tuki):"},
    {Tx::percent_of_range, "percentOfRange", "percent of range", "Prozent der Messspanne", "pourcentage de l'étendue",
     "rennzi no pa-sennto"},
    // Why a value or a write is refused.
    {Tx::refuse_not_number, "refuse.notNumber", "not a number", "keine Zahl", "pas un nombre", "suuzi dewa nai"},
    {Tx::refuse_out_of_range, "refuse.outOfRange", "out of range", "außerhalb des Wertebereichs", "hors plage",
     "hanni gai"},
    {Tx::holds_whole, "refuse.holdsWhole", "the variable holds a whole number",
     "die Variable nimmt nur ganze Zahlen auf", "la variable ne prend qu'un nombre entier", "hennsuu wa seisuu nomi"},
    {Tx::holds_zero_to, "refuse.holdsZeroTo", "the variable holds 0 to {1}", "die Variable nimmt 0 bis {1} auf",
     "la variable prend de 0 à {1}", "hennsuu wa 0 kara {1} made"},
    {Tx::holds_number, "refuse.holdsNumber", "the variable holds a number", "die Variable nimmt eine Zahl auf",
     "la variable prend un nombre", "hennsuu wa suuti nomi"},
    {Tx::holds_single, "refuse.holdsSingle", "the variable holds a single-precision number",
     "die Variable nimmt eine Zahl einfacher Genauigkeit auf", "la variable prend un nombre en simple précision",
     "hennsuu wa tannseido no suuti nomi"},
    {Tx::holds_text, "refuse.holdsText", "the variable holds a text", "die Variable nimmt einen Text auf",
     "la variable prend un texte", "hennsuu wa mozi nomi"},
    {Tx::holds_at_most, "refuse.holdsAtMost", "the variable holds at most {1} characters",
     "die Variable nimmt höchstens {1} Zeichen auf", "la variable prend au plus {1} caractères",
     "hennsuu wa saidai {1} mozi"},
    {Tx::holds_chars, "refuse.holdsChars", "the variable holds upper-case letters, digits, blanks and 0x20-0x5F",
     "die Variable nimmt Großbuchstaben, Ziffern, Leerzeichen und 0x20-0x5F auf",
     "la variable prend des majuscules, des chiffres, des espaces et 0x20-0x5F",
     "hennsuu wa oomozi, suuzi, supe-su, 0x20-0x5F nomi"},
    {Tx::date_rule, "refuse.dateRule", "a date is written dd/mm/yyyy, a day of the calendar from 1900 to 2155",
     "ein Datum wird TT/MM/JJJJ geschrieben, ein Kalendertag von 1900 bis 2155",
     "une date s'écrit jj/mm/aaaa, un jour du calendrier de 1900 à 2155",
     "hiduke wa dd/mm/yyyy, 1900 kara 2155 made no koyomi no hi"},
    {Tx::comma_not_read, "refuse.commaNotRead",
     "bad value {1}: write the decimal separator as a point (a decimal comma is read in German and French)",
     "ungültiger Wert {1}: das Dezimaltrennzeichen als Punkt schreiben (ein Dezimalkomma wird auf Deutsch und "
     "Französisch gelesen)",
     "valeur incorrecte {1} : écrire le séparateur décimal comme un point (une virgule décimale est lue en "
     "allemand et en français)",
     "fusei na ti {1}: syousuutenn wa piriodo de kaku (konnma wa doitugo to furannsugo de yomu)"},
    {Tx::one_separator, "refuse.oneSeparator", "bad value {1}: give one decimal separator and no digit grouping",
     "ungültiger Wert {1}: ein einziges Dezimaltrennzeichen und keine Zifferngruppierung angeben",
     "valeur incorrecte {1} : donner un seul séparateur décimal et aucun groupement de chiffres",
     "fusei na ti {1}: syousuutenn wa hitotu, keta kugiri nasi"},
    {Tx::int_out_of_range, "refuse.intOutOfRange", "integer out of the 32-bit range {1}",
     "ganze Zahl außerhalb des 32-Bit-Bereichs {1}", "entier hors de la plage de 32 bits {1}",
     "32 biltuto hanni gai no seisuu {1}"},
    {Tx::number_out_of_range, "refuse.numberOutOfRange", "number out of range {1}",
     "Zahl außerhalb des Wertebereichs {1}", "nombre hors plage {1}", "hanni gai no suuti {1}"},
    {Tx::bad_value, "refuse.badValue",
     "bad value {1}: give a decimal integer, a number with a decimal point, empty or a double-quoted string",
     "ungültiger Wert {1}: eine ganze Zahl, eine Zahl mit Dezimalkomma, empty oder einen Text in doppelten "
     "Anführungszeichen angeben",
     "valeur incorrecte {1} : donner un entier, un nombre avec une virgule décimale, empty ou un texte entre "
     "guillemets doubles",
     "fusei na ti {1}: seisuu, syousuutenn tuki no suuti, empty, mataha daburu kuoto de kakonnda mozi wo nyuuryoku"},
    {Tx::not_one_of, "refuse.notOneOf", "\"{1}\" is not one of its values: {2}", "\"{1}\" ist keiner der Werte: {2}",
     "\"{1}\" n'est aucune des valeurs : {2}", "\"{1}\" wa dono ti demo nai: {2}"},
    {Tx::several_texts, "refuse.severalTexts", "\"{1}\" is the text of several of its values ({2}): give the number",
     "\"{1}\" ist der Text mehrerer Werte ({2}): die Zahl angeben",
     "\"{1}\" est le texte de plusieurs valeurs ({2}) : donner le nombre",
     "\"{1}\" wa fukusuu no ti no mozi ({2}): banngou wo nyuuryoku"},
    {Tx::outside_range, "refuse.outsideRange", "is outside its range {1}", "liegt außerhalb seines Bereichs {1}",
     "est hors de sa plage {1}", "wa hanni {1} no soto"},
    {Tx::entry_outside_range, "refuse.entryOutsideRange", "outside its range {1}", "außerhalb des Bereichs {1}",
     "hors de la plage {1}", "hanni {1} no soto"},
    {Tx::range_to, "refuse.rangeTo", "{1} to {2}", "{1} bis {2}", "{1} à {2}", "{1} kara {2}"},
    {Tx::not_computed, "refuse.notComputed", "cannot be computed by the module",
     "kann vom Modul nicht berechnet werden", "ne peut pas être calculée par le module",
     "wa mozyu-ru de keisann dekinai"},
    {Tx::not_valid_now, "refuse.notValidNow", "is not valid now (the module's validity)",
     "ist derzeit ungültig (Gültigkeit des Moduls)", "n'est pas valide pour l'instant (selon le module)",
     "wa gennzai muukou (mozyu-ru no yuukousei)"},
    {Tx::no_type, "refuse.noType", "has no type the module describes", "hat keinen vom Modul beschriebenen Typ",
     "n'a aucun type décrit par le module", "wa mozyu-ru ga kizyutu suru kata ga nai"},
    {Tx::wants_number, "refuse.wantsNumber", "wants a number", "verlangt eine Zahl", "demande un nombre",
     "wa suuti ga hituyou"},
    {Tx::not_float, "refuse.notFloat", "does not fit a float", "passt in keine Gleitkommazahl",
     "ne tient pas dans un flottant", "wa fudou syousuutenn suu ni osamaranai"},
    {Tx::wants_whole, "refuse.wantsWhole", "wants a whole number", "verlangt eine ganze Zahl",
     "demande un nombre entier", "wa seisuu ga hituyou"},
    {Tx::wants_whole_from_zero, "refuse.wantsWholeFromZero", "wants a whole number from 0",
     "verlangt eine ganze Zahl ab 0", "demande un nombre entier à partir de 0", "wa 0 izyou no seisuu ga hituyou"},
    {Tx::not_fit_unsigned, "refuse.notFitUnsigned", "does not fit its {1}-byte unsigned type",
     "passt nicht in seinen vorzeichenlosen {1}-Byte-Typ", "ne tient pas dans son type non signé de {1} octets",
     "wa {1} baito no fugou nasi kata ni osamaranai"},
    {Tx::not_a_value, "refuse.notAValue", "is not one of its values: {1}", "nimmt diesen Wert nicht an; zulässig: {1}",
     "n'accepte pas cette valeur ; autorisé : {1}", "wa kono ti wo ukeirenai; kyoyou: {1}"},
    {Tx::unlisted_bits, "refuse.unlistedBits", "sets bits its type does not list",
     "setzt Bits, die sein Typ nicht aufführt", "met des bits que son type ne liste pas",
     "wa kata ni nai biltuto wo settei suru"},
    {Tx::wants_text, "refuse.wantsText", "wants a double-quoted text",
     "verlangt einen Text in doppelten Anführungszeichen", "demande un texte entre guillemets doubles",
     "wa daburu kuoto de kakonnda mozi ga hituyou"},
    {Tx::packed_char, "refuse.packedChar", "holds a character packed ASCII cannot carry",
     "enthält ein Zeichen, das Packed-ASCII nicht tragen kann",
     "contient un caractère que l'ASCII compacté ne peut pas porter", "wa packed ASCII de atukaenai mozi wo fukumu"},
    {Tx::longer_than, "refuse.longerThan", "is longer than its {1} characters", "ist länger als seine {1} Zeichen",
     "dépasse ses {1} caractères", "wa {1} mozi yori nagai"},
    {Tx::wants_date, "refuse.wantsDate", "wants a date \"DD/MM/YYYY\", a day of the calendar from 1900 to 2155",
     "verlangt ein Datum \"TT/MM/JJJJ\", einen Kalendertag von 1900 bis 2155",
     "demande une date \"JJ/MM/AAAA\", un jour du calendrier de 1900 à 2155",
     "wa hiduke \"DD/MM/YYYY\" (1900 kara 2155 made no koyomi no hi) ga hituyou"},
    {Tx::unwritable_type, "refuse.unwritableType", "has a type ddhost cannot write",
     "hat einen Typ, den ddhost nicht schreiben kann", "a un type que ddhost ne sait pas écrire",
     "wa ddhost ga kakikomenai kata"},
    {Tx::given_twice, "refuse.givenTwice", "is given more than once", "ist mehrfach angegeben",
     "est donnée plus d'une fois", "wa fukusuu kai sitei sarete iru"},
    {Tx::no_carrier, "refuse.noCarrier", "is carried by no write command of the module",
     "wird von keinem Schreibkommando des Moduls übertragen", "n'est portée par aucune commande d'écriture du module",
     "wa mozyu-ru no kakikomi komanndo ni fukumarenai"},
    {Tx::module_refuses, "refuse.moduleRefuses", "the module refuses it: {1}", "das Modul lehnt ab: {1}",
     "le module refuse : {1}", "mozyu-ru ga kyohi: {1}"},
    {Tx::at_read_before_writing, "refuse.atReadBeforeWriting",
     "at the read before writing, {1}; nothing written (try again when the device answers)",
     "beim Lesen vor dem Schreiben: {1}; nichts geschrieben (erneut versuchen, wenn das Gerät antwortet)",
     "à la lecture avant l'écriture, {1} ; rien n'est écrit (réessayer quand l'appareil répond)",
     "kakikomi mae no yomitori de {1}; nanimo kakikomi nasi (kiki ga outou sitara mou itido)"},
    {Tx::no_write_command, "refuse.noWriteCommand", "no write command of the module carries {1}; nothing written",
     "kein Schreibkommando des Moduls überträgt {1}; nichts geschrieben",
     "aucune commande d'écriture du module ne porte {1} ; rien n'est écrit",
     "mozyu-ru no kakikomi komanndo wa {1} wo fukumanai; nanimo kakikomi nasi"},
    {Tx::at_read, "refuse.atRead", "at the read, {1}; nothing written (try again when the device answers)",
     "beim Lesen: {1}; nichts geschrieben (erneut versuchen, wenn das Gerät antwortet)",
     "à la lecture, {1} ; rien n'est écrit (réessayer quand l'appareil répond)",
     "yomitori de {1}; nanimo kakikomi nasi (kiki ga outou sitara mou itido)"},
    {Tx::then_nothing_written, "refuse.thenNothingWritten", "{1}; nothing written", "{1}; nichts geschrieben",
     "{1} ; rien n'est écrit", "{1}; nanimo kakikomi nasi"},
    {Tx::then_not_written, "refuse.thenNotWritten", "{1}; not written", "{1}; nicht geschrieben", "{1} ; non écrit",
     "{1}; kakikomi nasi"},
    {Tx::then_names_not_written, "refuse.thenNamesNotWritten", "{1}; {2} not written", "{1}; {2} nicht geschrieben",
     "{1} ; {2} : non écrit", "{1}; {2} wa kakikomi nasi"},
    {Tx::device_refused, "refuse.deviceRefused", "the device refused {1}: {2} (response code {3})",
     "das Gerät hat {1} abgelehnt: {2} (Antwortcode {3})", "l'appareil a refusé {1} : {2} (code de réponse {3})",
     "kiki ga {1} wo kyohi: {2} (outou ko-do {3})"},
    {Tx::device_refused_command, "refuse.deviceRefusedCommand", "the device refused {1}: response code {2} ({3})",
     "das Gerät hat {1} abgelehnt: Antwortcode {2} ({3})", "l'appareil a refusé {1} : code de réponse {2} ({3})",
     "kiki ga {1} wo kyohi: outou ko-do {2} ({3})"},
    {Tx::command_what, "refuse.command", "command {1} ({2})", "Kommando {1} ({2})", "commande {1} ({2})",
     "komanndo {1} ({2})"},
    {Tx::give_yes, "refuse.giveYes", "nothing written (give --yes to write these {1} settings)",
     "nichts geschrieben (--yes angeben, um diese {1} Einstellungen zu schreiben)",
     "rien n'est écrit (donner --yes pour écrire ces {1} réglages)",
     "nanimo kakikomi nasi (kono {1} kenn no settei wo kakikomu niwa --yes wo sitei)"},
    {Tx::not_in_file, "refuse.notInFile",
     "is not held by {1}: only the settings a saved configuration holds are written",
     "ist nicht in {1} enthalten: nur die Einstellungen einer gespeicherten Konfiguration werden geschrieben",
     "n'est pas dans {1} : seuls les réglages d'une configuration enregistrée sont écrits",
     "wa {1} ni fukumarenai: hozonn sareta settei no settei nomi kakikomu"},
    {Tx::measurement_in_file, "refuse.measurementInFile",
     "is a measurement in {1}, not a setting: only settings are written",
     "ist in {1} ein Messwert, keine Einstellung: nur Einstellungen werden geschrieben",
     "est une mesure dans {1}, pas un réglage : seuls les réglages sont écrits",
     "wa {1} no sokuteiti de, settei dewa nai: settei nomi kakikomu"},
    {Tx::file_keeps_followers, "refuse.fileKeepsFollowers",
     "changes what the device holds in {1} (the module's refresh relations), which {2} keeps as read before: "
     "change it on the device and upload again",
     "ändert, was das Gerät in {1} hält (Aktualisierungsbeziehungen des Moduls), die {2} wie zuvor gelesen "
     "aufbewahrt: am Gerät ändern und erneut hochladen",
     "change ce que l'appareil tient dans {1} (relations de rafraîchissement du module), que {2} garde tel que lu "
     "avant : le changer sur l'appareil et charger à nouveau",
     "wa kiki no {1} wo kaeru (mozyu-ru no kousinn kannkei); {2} wa mae ni yonnda mama: kiki de kaete saido "
     "appuro-do"},
    {Tx::review_write, "review.write", "Write", "Schreiben", "Écrire", "kakikomu"},
    {Tx::review_back, "review.back", "Back", "Zurück", "Retour", "modoru"},
    {Tx::read_back, "readBack", "Read back", "Zurückgelesen", "Relu", "yomimodosi"},
    {Tx::unchanged, "unchanged", "unchanged", "unverändert", "inchangé", "hennkou nasi"},
    {Tx::home_pv, "home.pv", "Primary value", "Hauptmesswert", "Valeur primaire", "syu sokuteiti"},
    {Tx::home_percent, "home.percent", "Percent of range", "Prozent der Messspanne", "Pourcentage de l'étendue",
     "rennzi no pa-sennto"},
    {Tx::home_current, "home.current", "Loop current", "Schleifenstrom", "Courant de boucle", "ru-pu dennryuu"},
    {Tx::trend_pause, "trend.pause", "Pause", "Anhalten", "Pause", "itizi teisi"},
    {Tx::trend_resume, "trend.resume", "Resume", "Fortsetzen", "Reprendre", "saikai"},
    {Tx::trend_window, "trend.window", "Window", "Zeitfenster", "Fenêtre", "hyouzi kikann"},
    {Tx::trend_minutes, "trend.minutes", "{1} min", "{1} min", "{1} min", "{1} funn"},
    {Tx::trend_export, "trend.export", "Export CSV", "CSV exportieren", "Exporter en CSV", "CSV syuturyoku"},
    {Tx::config, "config", "Configuration", "Konfiguration", "Configuration", "settei"},
    {Tx::config_upload, "config.upload", "Upload to a file", "In eine Datei hochladen", "Charger dans un fichier",
     "fairu ni appuro-do"},
    {Tx::config_compare, "config.compare", "Compare a file with the device", "Datei mit dem Gerät vergleichen",
     "Comparer un fichier avec l'appareil", "fairu to kiki wo hikaku"},
    {Tx::config_download, "config.download", "Download to the device", "Ins Gerät laden", "Télécharger dans l'appareil",
     "kiki ni daunnro-do"},
    {Tx::config_device, "config.device", "Device", "Gerät", "Appareil", "kiki"},
    {Tx::config_file, "config.file", "File", "Datei", "Fichier", "fairu"},
    {Tx::config_same, "config.same", "The device holds every setting of the file",
     "Das Gerät hat jede Einstellung der Datei", "L'appareil a chaque réglage du fichier",
     "kiki wa fairu no subete no settei wo motte imasu"},
    {Tx::config_follows, "config.follows", "follows", "folgt", "suit", "zyuuzoku"},
    {Tx::config_unknown, "config.unknown", "device value unknown", "Gerätewert unbekannt",
     "valeur de l'appareil inconnue", "kiki no ti ga fumei"},
    {Tx::entry_refused, "entry.refused", "refused: {1}. Enter the value again.",
     "abgelehnt: {1}. Den Wert erneut eingeben.", "refusé : {1}. Saisir la valeur à nouveau.",
     "kyohi: {1}. mou itido nyuuryoku site kudasai."},
    {Tx::method_nothing_written, "method.nothingWritten", "Nothing was written to the device.",
     "Nichts wurde ins Gerät geschrieben.", "Rien n'a été écrit dans l'appareil.",
     "kiki ni wa nanimo kakikomarete imasenn."},
    // The command line's usage errors and names.
    {Tx::wants, "cli.wants", "{1} wants {2}, got {3}", "{1} verlangt {2}, erhalten: {3}", "{1} attend {2}, reçu {3}",
     "{1} niwa {2} ga hituyou, nyuuryoku: {3}"},
    {Tx::whole_from_to, "cli.wholeFromTo", "a whole number from {1} to {2}", "eine ganze Zahl von {1} bis {2}",
     "un nombre entier de {1} à {2}", "{1} kara {2} made no seisuu"},
    {Tx::whole_from_on, "cli.wholeFromOn", "a whole number from {1} on", "eine ganze Zahl ab {1}",
     "un nombre entier à partir de {1}", "{1} izyou no seisuu"},
    {Tx::seconds_from_to, "cli.secondsFromTo", "seconds from {1} to {2}", "Sekunden von {1} bis {2}",
     "des secondes de {1} à {2}", "{1} kara {2} made no byousuu"},
    {Tx::port_from_to, "cli.portFromTo", "a port from {1} to {2}", "einen Port von {1} bis {2}", "un port de {1} à {2}",
     "{1} kara {2} made no po-to banngou"},
    {Tx::hex_bytes, "cli.hexBytes", "hex bytes ({1} or {2})", "Hex-Bytes ({1} oder {2})",
     "des octets en hexadécimal ({1} ou {2})", "16 sinnsuu no baito ({1} mataha {2})"},
    {Tx::date_or_time, "cli.dateOrTime", "a date {1} or date-time {2}", "ein Datum {1} oder Datum mit Uhrzeit {2}",
     "une date {1} ou une date et heure {2}", "hiduke {1} mataha niltizi {2}"},
    {Tx::at_least_chars, "cli.atLeastChars", "{1} wants at least {2} characters", "{1} verlangt mindestens {2} Zeichen",
     "{1} attend au moins {2} caractères", "{1} niwa {2} mozi izyou ga hituyou"},
    {Tx::needs_value, "cli.needsValue", "{1} needs a value", "{1} braucht einen Wert", "{1} exige une valeur",
     "{1} niwa atai ga hituyou"},
    {Tx::takes_no_value, "cli.takesNoValue", "{1} takes no value", "{1} nimmt keinen Wert",
     "{1} ne prend pas de valeur", "{1} wa atai wo toranai"},
    {Tx::needs_option, "cli.needsOption", "{1} requires {2}", "{1} verlangt {2}", "{1} exige {2}",
     "{1} niwa {2} ga hituyou"},
    {Tx::needs_file, "cli.needsFile", "{1} needs a file name", "{1} braucht einen Dateinamen",
     "{1} exige un nom de fichier", "{1} niwa fairu mei ga hituyou"},
    {Tx::goes_after, "cli.goesAfter", "{1} goes after the subcommand {2}", "{1} gehört hinter den Unterbefehl {2}",
     "{1} se place après la sous-commande {2}", "{1} wa sabukomanndo {2} no ato ni oku"},
    {Tx::does_not_take, "cli.doesNotTake", "{1} does not take {2}", "{1} nimmt {2} nicht an", "{1} n'accepte pas {2}",
     "{1} wa {2} wo uketukenai"},
    {Tx::takes_no_arguments, "cli.takesNoArguments", "{1} takes no arguments", "{1} nimmt keine Argumente",
     "{1} ne prend pas d'arguments", "{1} wa hikisuu wo toranai"},
    {Tx::help_at_most_one, "cli.helpAtMostOne", "{1} takes at most one {2} or {3}",
     "{1} nimmt höchstens ein {2} oder {3}", "{1} prend au plus un {2} ou {3}", "{1} wa {2} mataha {3} wo hitotu made"},
    {Tx::help_lists_subcommands, "cli.helpLists", " ({1} lists them)", " ({1} zeigt sie)", " ({1} les liste)",
     " ({1} de itiran)"},
    {Tx::did_you_mean, "cli.didYouMean", "; did you mean {1}?", "; meinten Sie {1}?", " ; vouliez-vous dire {1} ?",
     "; {1} no koto desu ka?"},
    {Tx::and_word, "cli.and", " and ", " und ", " et ", " to "},
    {Tx::label_of, "cli.labelOf", "\"{1}\" is the label of {2}; give the {3}'s name",
     "\"{1}\" ist die Bezeichnung von {2}; den Namen angeben ({3})",
     "\"{1}\" est le libellé de {2} ; donner le nom ({3})", "\"{1}\" wa {2} no raberu desu; {3} no namae wo nyuuryoku"},
    {Tx::kinds, "cli.kinds", " (kinds: {1})", " (Arten: {1})", " (genres : {1})", " (syurui: {1})"},
    {Tx::unknown_option, "cli.unknownOption", "unknown option \"{1}\"", "unbekannte Option \"{1}\"",
     "option inconnue \"{1}\"", "fumei na opusyonn \"{1}\""},
    {Tx::unknown_subcommand, "cli.unknownSubcommand", "unknown subcommand \"{1}\"", "unbekannter Unterbefehl \"{1}\"",
     "sous-commande inconnue \"{1}\"", "fumei na sabukomanndo \"{1}\""},
    {Tx::unknown_subcommand_or_variable, "cli.unknownSubcommandOrVariable", "unknown subcommand or variable \"{1}\"",
     "unbekannter Unterbefehl oder unbekannte Variable \"{1}\"", "sous-commande ou variable inconnue \"{1}\"",
     "fumei na sabukomanndo mataha hennsuu \"{1}\""},
    {Tx::unknown_kind, "cli.unknownKind", "unknown kind \"{1}\"", "unbekannte Art \"{1}\"", "genre inconnu \"{1}\"",
     "fumei na syurui \"{1}\""},
    {Tx::unknown_variable, "cli.unknownVariable", "unknown variable \"{1}\"", "unbekannte Variable \"{1}\"",
     "variable inconnue \"{1}\"", "fumei na hennsuu \"{1}\""},
    {Tx::unknown_command, "cli.unknownCommand", "unknown command \"{1}\"", "unbekanntes Kommando \"{1}\"",
     "commande inconnue \"{1}\"", "fumei na komanndo \"{1}\""},
    {Tx::unknown_menu, "cli.unknownMenu", "unknown menu \"{1}\"", "unbekanntes Menü \"{1}\"", "menu inconnu \"{1}\"",
     "fumei na menyu- \"{1}\""},
    {Tx::unknown_method, "cli.unknownMethod", "unknown method \"{1}\"", "unbekannte Methode \"{1}\"",
     "méthode inconnue \"{1}\"", "fumei na mesoltudo \"{1}\""},
    {Tx::unknown_array, "cli.unknownArray", "unknown array \"{1}\"", "unbekanntes Array \"{1}\"",
     "tableau inconnu \"{1}\"", "fumei na hairetu \"{1}\""},
    {Tx::unknown_collection, "cli.unknownCollection", "unknown collection \"{1}\"", "unbekannte Sammlung \"{1}\"",
     "collection inconnue \"{1}\"", "fumei na korekusyonn \"{1}\""},
    {Tx::unknown_unit, "cli.unknownUnit", "unknown unit \"{1}\"", "unbekannte Einheitenbeziehung \"{1}\"",
     "relation d'unité inconnue \"{1}\"", "fumei na tanni kannkei \"{1}\""},
    {Tx::unknown_refresh, "cli.unknownRefresh", "unknown refresh \"{1}\"",
     "unbekannte Aktualisierungsbeziehung \"{1}\"", "relation de rafraîchissement inconnue \"{1}\"",
     "fumei na kousinn kannkei \"{1}\""},
    {Tx::unknown_item, "cli.unknownItem", "unknown item \"{1}\"", "unbekanntes Element \"{1}\"",
     "élément inconnu \"{1}\"", "fumei na koumoku \"{1}\""},
    {Tx::unknown_set_variable, "cli.unknownSetVariable", "unknown variable \"{1}\" in {2}",
     "unbekannte Variable \"{1}\" in {2}", "variable inconnue \"{1}\" dans {2}", "{2} no hennsuu \"{1}\" wa fumei"},
    {Tx::no_command_number, "cli.noCommandNumber", "no command has number {1}; {2} shows their numbers",
     "kein Kommando hat die Nummer {1}; {2} zeigt ihre Nummern",
     "aucune commande n'a le numéro {1} ; {2} montre leurs numéros",
     "banngou {1} no komanndo wa arimasenn; {2} de banngou wo hyouzi"},
    {Tx::no_std_menu, "cli.noStdMenu", "the module names no standard menu {1}", "das Modul nennt kein Standardmenü {1}",
     "le module ne nomme aucun menu standard {1}", "mozyu-ru ni hyouzyunn menyu- {1} wa arimasenn"},
    {Tx::help_lists_both, "cli.helpListsBoth", " ({1} lists the subcommands, {2} the variables)",
     " ({1} zeigt die Unterbefehle, {2} die Variablen)", " ({1} liste les sous-commandes, {2} les variables)",
     " ({1} de sabukomanndo itiran, {2} de hennsuu itiran)"},
    {Tx::no_item_name, "cli.noItemName", "takes no item name", "nimmt keinen Elementnamen",
     "ne prend pas de nom d'élément", "koumoku mei wo toranai"},
    {Tx::not_both, "cli.notBoth", "{1} or {2}, not both", "{1} oder {2}, nicht beide", "{1} ou {2}, pas les deux",
     "{1} ka {2} no dotiraka hitotu"},
    {Tx::unknown_universal_name, "cli.unknownUniversalName", "unknown name \"{1}\" in the universal view ({2})",
     "unbekannter Name \"{1}\" in der Universalansicht ({2})", "nom inconnu \"{1}\" dans la vue universelle ({2})",
     "yuniba-saru byu- ni namae \"{1}\" wa arimasenn ({2})"},
}};

constexpr bool table_in_order() {
    for (size_t i = 0; i < kTable.size(); ++i)
        if (static_cast<size_t>(kTable[i].key) != i) return false;
    return true;
}
static_assert(table_in_order(), "the table lists every key once, in the order of Tx");

const Entry& entry(Tx key) { return kTable[static_cast<size_t>(key)]; }

}  // namespace

std::string_view tool_text(Tx key, std::string_view lang) {
    const Entry& e = entry(key);
    if (lang == "de") return e.de;
    if (lang == "fr") return e.fr;
    if (lang == "kt") return e.kt;
    return e.en;
}

std::string tool_text(Tx key, std::string_view lang, std::initializer_list<std::string_view> args) {
    const std::string_view text = tool_text(key, lang);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t n = i + 2 < text.size() && text[i] == '{' && text[i + 2] == '}' ? size_t(text[i + 1] - '1') : 99;
        if (n < args.size()) {
            out += *(args.begin() + n);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string word_list(const std::vector<std::string>& items, Tx last, std::string_view lang) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? tool_text(last, lang) : ", ";
        out += items[i];
    }
    return out;
}

std::string_view tool_text_id(Tx key) { return entry(key).id; }

std::string std_view_label(std::u16string_view module_label, std::string_view view, std::string_view lang) {
    const std::u16string_view own = pick_language(module_label, lang);
    const std::u16string_view fallback = pick_language(module_label, "");
    const bool has_lang = own.data() != fallback.data() || own.size() != fallback.size();
    if (!own.empty() && (lang == "en" || has_lang)) return qvr::to_utf8(own);
    for (const auto& [key, name] :
         {std::pair{Tx::pane_online, "online"}, std::pair{Tx::pane_offline, "offline"},
          std::pair{Tx::pane_diagnosis, "diagnosis"}, std::pair{Tx::pane_simulation, "simulation"},
          std::pair{Tx::pane_observe, "observe"}})
        if (view == name) return std::string(tool_text(key, lang));
    return qvr::to_utf8(own);
}

std::string tool_texts_json(std::string_view lang) {
    nlohmann::ordered_json texts = nlohmann::ordered_json::object();
    for (const Entry& e : kTable) texts[std::string(e.id)] = std::string(tool_text(e.key, lang));
    return nlohmann::ordered_json{{"lang", std::string(lang)}, {"texts", texts}}.dump();
}

}  // namespace ddhost
