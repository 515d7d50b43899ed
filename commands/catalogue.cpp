/*
 * Keeps the device's fourteen response codes as constant (value, type, description) entries in the
 * order of the Rc enumerators, so catalogue() can use an Rc directly as an array index. Each
 * description is UTF-16 text with the English wording first. Most entries then add pairs of a
 * language tag and a translation, all separated by '|'. Adjacent string literals join into one
 * string.
 */
#include "commands/catalogue.h"

#include <cstddef>

namespace qvr::module {

namespace {

// In the order of Rc.
constexpr ResponseCodeEntry kCatalogue[] = {
    {0, RC_SUCCESS, u"No specific error|fr|Pas d'erreur spécifique|de|Kein spez.Fehler|kt|tokuteino era-ha arimasenn"},
    {2, RC_DATA_ENTRY_ERROR, u"Invalid selection|fr|Mauvaise sélection|de|Ungültige Wahl|kt|mukouna senntakudesu"},
    {3, RC_DATA_ENTRY_ERROR, u"Value was too high|fr|Val trop haute|de|Wert war zu hoch|kt|suutiga takasugimasu"},
    {4, RC_DATA_ENTRY_ERROR, u"Value was too low|fr|Val trop basse|de|Wert w.z.niedrig|kt|suutiga hikusugimasu"},
    {5, RC_MISC_ERROR,
     u"Too few data bytes received|fr|Trop peu d'octets reçus|de|Zu wenig Datenbytes empfang"
     u"|kt|tadasiku tuusinnsaremasenndesita"},
    {6, RC_MISC_ERROR,
     u"Field device specific error|fr|Erreur spécifique instrument|de|Feldgeräte-spez.Fehler|kt|fwi-rudodebaisu era-"},
    {7, RC_MODE_ERROR,
     u"In write protect mode|fr|En mode protection d'écriture|de|Schreibschutz aktiv|kt|kakikomikinnsi mo-do"},
    {8, RC_MISC_WARNING,
     u"Set to nearest possible value|fr|Prend la plus proche val possible|de|Auf nächstmögl.Wert gesetzt"
     u"|kt|tikai ataini seltutosimasu"},
    {8, RC_DATA_ENTRY_WARNING, u"Set to nearest possible value"},
    {8, RC_DATA_ENTRY_WARNING,
     u"Update In progress|fr|Mise à jour en cours|de|Aktualis.in Arbeit|kt|altupude-to ziltukoutyuudesu"},
    {8, RC_DATA_ENTRY_WARNING,
     u"Update fail|fr|La mise à jour a échoué|de|Fehlerbehebung|kt|altupude-toni siltupaisimasita"},
    {9, RC_DATA_ENTRY_ERROR, u"Invalid value selection"},
    {11, RC_MODE_ERROR,
     u"In multidrop mode|fr|En mode multipoint|de|Multikommunikat.|kt|marutidoroltupu mo-doni naltuteimasu"},
    {16, RC_MODE_ERROR, u"Access restricted|fr|Accès limité|de|Zugriff eingeschr|kt|siyouseigennsareteimasu"},
};

}  // namespace

// The enumerator's number is the index, so every Rc needs an entry at the same position. For
// example, Rc::Multidrop is enumerator 12 and returns kCatalogue[12], which is value 11 of type
// RC_MODE_ERROR.
const ResponseCodeEntry& catalogue(Rc code) { return kCatalogue[static_cast<std::size_t>(code)]; }

}  // namespace qvr::module
