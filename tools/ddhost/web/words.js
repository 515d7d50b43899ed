// The page's own words in each language it offers; the module's texts come from the server in that language.

export const WORDS = {
  en: { tag: "Tag", status: "Device status", lang: "Language", invalid: "show unavailable items", methods: "Methods",
        online: "online", offline: "no connection", fine: "no status bit set", edit: "Edit", send: "Send",
        cancel: "Cancel", ro: "read only", wo: "write only", unavailable: "unavailable", abort: "Abort",
        close: "Close", ok: "OK", running: "running…", written: "Written", range: "range", chars: "characters",
        run: "Run", tokenNeeded: "This server wants its token: open the address printed by ddhost serve.",
        needsDevice: "needs a device", file: "saved configuration", saved: "Saved", refresh: "Refresh",
        lostSince: "no connection since" },
  de: { tag: "Messstellenname", status: "Gerätestatus", lang: "Sprache", invalid: "nicht verfügbare zeigen",
        methods: "Methoden", online: "verbunden", offline: "keine Verbindung", fine: "kein Statusbit gesetzt",
        edit: "Ändern", send: "Senden", cancel: "Abbrechen", ro: "nur lesen", wo: "nur schreiben",
        unavailable: "nicht verfügbar", abort: "Abbruch", close: "Schließen", ok: "OK", running: "läuft…",
        written: "Geschrieben", range: "Bereich", chars: "Zeichen", run: "Starten",
        tokenNeeded: "Dieser Server verlangt sein Token: die von ddhost serve ausgegebene Adresse öffnen.",
        needsDevice: "braucht ein Gerät", file: "gespeicherte Konfiguration", saved: "Gespeichert",
        refresh: "Aktualisieren", lostSince: "keine Verbindung seit" },
  fr: { tag: "Repère", status: "État de l'appareil", lang: "Langue", invalid: "montrer les éléments indisponibles",
        methods: "Méthodes", online: "connecté", offline: "pas de connexion", fine: "aucun bit d'état",
        edit: "Modifier", send: "Envoyer", cancel: "Annuler", ro: "lecture seule", wo: "écriture seule",
        unavailable: "indisponible", abort: "Abandon", close: "Fermer", ok: "OK", running: "en cours…",
        written: "Écrit", range: "plage", chars: "caractères", run: "Lancer",
        tokenNeeded: "Ce serveur exige son jeton : ouvrir l'adresse affichée par ddhost serve.",
        needsDevice: "exige un appareil", file: "configuration enregistrée", saved: "Enregistré",
        refresh: "Actualiser", lostSince: "pas de connexion depuis" },
};

// The words for a language, English where the page has none of its own (the module's "kt" texts).
export const wordsFor = (lang) => (Object.hasOwn(WORDS, lang) ? WORDS[lang] : WORDS.en);
