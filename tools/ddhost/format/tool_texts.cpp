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
