// Multi-language help and status texts of the universal and status variables.
// Each text is passed to the host unchanged: the default (English) text, then "|fr|", "|de|" and "|kt|" segments.
#pragma once

namespace qvr::module::texts {

// Helps of the universal variables; the host-local copies show the same texts.

inline constexpr char16_t help_manufacturer_id[] =
    u"Manufacturer Identification Code- References a specific manufacturer, which is usually a company name, that is "
    u"responsible for the manufacture of this Field Device."
    u"|fr|Code d'identification du fabricant- Désigne le fabricant de l'instrument, généralement un nom de société, "
    u"responsable de sa fabrication."
    u"|de|Herstelleridentifikation- Bezeichnet den Hersteller, meist einen Firmennamen, der für die Herstellung dieses "
    u"Feldgerätes verantwortlich ist."
    u"|kt|me-ka- sikibetu ko-do - kono fwi-rudodebaisuno seizouni sekininnwo motu me-ka-(tuuzyou kaisyamei)wo "
    u"sisimasu.";

// Same layout as help_manufacturer_id: each of the four segments gives a title, a hyphen and then
// the explanation. The kt segment is in Latin letters, like every kt segment in this header.
inline constexpr char16_t help_device_type[] =
    u"Model- References the type of Field Device, usually an advertised model number, that is unique to a single "
    u"manufacturer."
    u"|fr|Modèle- Désigne le type d'instrument, généralement un numéro de modèle commercial, propre à un seul fabricant."
    u"|de|Modell- Bezeichnet den Typ des Feldgerätes, meist eine veröffentlichte Modellnummer, die für einen Hersteller "
    u"eindeutig ist."
    u"|kt|moderu - fwi-rudodebaisuno taipu(tuuzyou kouhyousareta moderu banngou)wo sisimasu. me-ka-gotoni "
    u"yuiitudesu.";

// The de segment calls the host Abfragemedium, the word the other German helps here also use for
// it. The kt segment keeps the same title-hyphen-explanation form as the others.
inline constexpr char16_t help_request_preambles[] =
    u"Number of Request Preambles- Number of Preambles required from the Host request by the Field Device."
    u"|fr|Nombre de préambules de requête- Nombre de préambules que l'instrument exige dans la requête de l'hôte."
    u"|de|Anzahl der Anforderungs-Einleitungen- Anzahl der Einleitungen, die das Feldgerät in der Anforderung vom "
    u"Abfragemedium benötigt."
    u"|kt|rikuesuto puriannburusuu - fwi-rudodebaisuga hosutono rikuesutoni youkyuusuru puriannburuno kazudesu.";

// The German title stays English (Universal Revision), as do the German titles of the software and
// hardware revision helps below. The other segments translate their titles.
inline constexpr char16_t help_universal_revision[] =
    u"Universal Revision- Revision of the Universal Device Description, that the Field Device conforms to."
    u"|fr|Indice universel- Indice de révision de la description d'instrument universelle à laquelle l'instrument est "
    u"conforme."
    u"|de|Universal Revision- Revisionsstand der universellen Gerätebeschreibung, der das Feldgerät entspricht."
    u"|kt|yuniba-saru rebizyonn - fwi-rudodebaisuga zyunnkyosuru yuniba-saru debaisu dhisukuripusyonnno "
    u"rebizyonndesu.";

// Describes the device-specific description revision, as the counterpart of
// help_universal_revision. Each segment breaks its text over several literals that the compiler
// joins into one string.
inline constexpr char16_t help_transmitter_revision[] =
    u"Field Device Revision- Revision of the Field Device Specific Device Description, that the Field Device conforms "
    u"to."
    u"|fr|Indice instrument- Indice de révision de la description spécifique à l'instrument à laquelle l'instrument "
    u"est conforme."
    u"|de|Feldgeräte Revision- Revisionsstand der feldgerätespezifischen Gerätebeschreibung, der das Feldgerät "
    u"entspricht."
    u"|kt|fwi-rudodebaisu rebizyonn - fwi-rudodebaisuga zyunnkyosuru fwi-rudodebaisu supesifwiltuku debaisu "
    u"dhisukuripusyonnno rebizyonndesu.";

// In the de segment the title is shortened to Software Revision, without the field-device prefix
// that the English title carries.
inline constexpr char16_t help_software_revision[] =
    u"Field Device Software Revision- This revision corresponds to the software or firmware, that is embedded in the "
    u"Field Device."
    u"|fr|Indice logiciel- Cet indice correspond au logiciel ou au micrologiciel intégré dans l'instrument."
    u"|de|Software Revision- Revisionsstand der Software oder Firmware, die im Feldgerät eingebettet ist."
    u"|kt|fwi-rudodebaisu sohutowhea rebizyonn - fwi-rudodebaisuni kumikomareta sohutowhea mataha fa-muwheano "
    u"rebizyonndesu.";

// The shortest of the revision helps. All four segments are present, each with a single sentence
// after the title.
inline constexpr char16_t help_hardware_revision[] =
    u"Hardware Revision- Revision that corresponds to the electronics hardware of the Field Device."
    u"|fr|Indice matériel- Indice de révision du module électronique de l'instrument."
    u"|de|Hardware Revision- Revisionsstand der Elektronikbauteile des Feldgerätes."
    u"|kt|ha-dowhea rebizyonn - fwi-rudodebaisuno erekutoronikusu ha-dowheano rebizyonndesu.";

// In the kt segment the Latin word HART is wrapped in .b. and .e. markers, the same markers that
// several rows in rows_models.cpp use around Latin text. Those markers should be kept when
// editing.
inline constexpr char16_t help_physical_signaling_code[] =
    u"Physical Signaling Code- The Physical Signaling Code describes the type of Physical Layer that has been "
    u"implemented in the hardware that is responsible for the HART Communication port."
    u"|fr|Code signal physique- Le code signal physique décrit le type de couche physique mise en œuvre dans le "
    u"matériel qui assure le port de communication HART."
    u"|de|Code physikalische Signalisierung- Beschreibt die Art der physikalischen Schicht, die in der Hardware der "
    u"HART-Kommunikationsschnittstelle verwirklicht ist."
    u"|kt|fwizikaru sigunaru ko-do - .b.HART .e.tuusinnpo-towo tanntousuru ha-dowheani ziltusousareta "
    u"buturisouno syuruiwo sisimasu.";

// Has only default, fr and de segments; this string has no kt segment, unlike most helps in this
// header.
inline constexpr char16_t help_device_flags[] =
    u"Field Device Flags- Describes special features of the Field Device that affect the Data Link Layer."
    u"|fr|Fanions instrument- Décrit les caractéristiques particulières de l'instrument qui concernent la couche "
    u"liaison de données."
    u"|de|Feldgerätekennzeichen- Beschreibt besondere Merkmale des Feldgerätes, die die Sicherungsschicht betreffen.";

// Every segment says the identification is unique only together with the manufacturer and device
// type codes, and that the host user cannot change it.
inline constexpr char16_t help_device_id[] =
    u"Field Device Identification- Uniquely identifies the Field Device when combined with the Manufacturer "
    u"Identification and Device Type. Therefore, this variable cannot be modified by the Host user."
    u"|fr|Identification de l'instrument- Identifie l'instrument de façon unique, en combinaison avec le code du "
    u"fabricant et le type d'instrument. Cette variable ne peut donc pas être modifiée par l'utilisateur de l'hôte."
    u"|de|Feldgeräteidentifikation- Kennzeichnet das Feldgerät eindeutig in Verbindung mit der Herstelleridentifikation "
    u"und dem Gerätetyp. Diese Variable kann daher vom Anwender nicht verändert werden."
    u"|kt|fwi-rudodebaisu sikibetu - me-ka- sikibetu ko-do oyobi debaisu taiputo kumiawasete fwi-rudodebaisuwo "
    u"yuiituni sikibetusimasu. sitagaltute hosutono yu-za-ha kono hennsuuwo hennkoudekimasenn.";

// Ties the polling address to the multidrop and fixed modes of analog output 1. Analog output 1 is
// also the subject of device_status bits 4 and 8.
inline constexpr char16_t help_polling_address[] =
    u"Polling Address- Address used by the Host to identify a Field Device, and changeable by the User to control: the "
    u"Multidrop Mode for Analog Output 1), and the Analog Output Fixed Mode of Analog Output 1)."
    u"|fr|Adresse d'interrogation- Adresse utilisée par l'hôte pour identifier un instrument, modifiable par "
    u"l'utilisateur pour commander le mode multipoint de la sortie analogique 1 et le mode courant fixe de la sortie "
    u"analogique 1."
    u"|de|Aufrufadresse- Adresse, mit der das Abfragemedium ein Feldgerät anspricht; der Anwender kann sie ändern, um "
    u"den Multidrop-Betrieb und den Festwertbetrieb von Analogausgang 1 zu steuern."
    u"|kt|po-ru adoresu - hosutoga fwi-rudodebaisuwo sikibetusurutameno adoresudesu. yu-za-ha korewo hennkousite "
    u"anarogusyuturyoku 1no marutidoroltupu mo-do oyobi koteisyuturyoku mo-dowo seigyodekimasu.";

// The longest help here. Each segment recommends using the tag as a unique plant label and names
// it a data link layer address as well.
inline constexpr char16_t help_tag[] =
    u"Tag- Text that is associated with the Field Device installation. This text can be used by the user in any way. "
    u"A recommended use is as a unique label to a plant that correlates to a Field Device label: a plant drawing, or "
    u"on a Control System. This variable is also used as a type of data link layer address handle."
    u"|fr|Repère- Texte associé à l'installation de l'instrument, utilisable librement par l'utilisateur. Il est "
    u"recommandé de l'employer comme repère unique qui relie l'installation à l'étiquette de l'instrument: sur un plan "
    u"d'installation ou dans un système de conduite. Cette variable sert aussi d'adresse de la couche liaison de "
    u"données."
    u"|de|Messstellenbezeichnung- Text, der der Installation des Feldgerätes zugeordnet ist und vom Anwender beliebig "
    u"verwendet werden kann. Empfohlen ist eine eindeutige Bezeichnung, die die Anlage mit der Kennzeichnung des "
    u"Feldgerätes verbindet: in einer Anlagenzeichnung oder im Leitsystem. Diese Variable dient auch als Adresse der "
    u"Sicherungsschicht."
    u"|kt|tagu - fwi-rudodebaisuno seltuti basyoni kannrennsuru tekisutode, yu-za-ga ziyuuni siyoudekimasu. purannto "
    u"zumennya seigyosisutemuno fwi-rudodebaisu raberuto taiousaseru yuiituno raberutosite siyousurukotowo "
    u"suisyousimasu. de-ta rinnkusouno adoresutositemo siyousaremasu.";

// The default and fr segments both state that there is no recommended use, and so do de and kt.
inline constexpr char16_t help_message[] =
    u"Message- Text that is associated with the Field Device. This text can be used by the user in any way. There is "
    u"no recommended use."
    u"|fr|Message- Texte associé à l'instrument, utilisable librement par l'utilisateur. Aucune utilisation n'est "
    u"recommandée."
    u"|de|Nachricht- Text, der dem Feldgerät zugeordnet ist und vom Anwender beliebig verwendet werden kann. Es gibt "
    u"keine empfohlene Verwendung."
    u"|kt|meltuse-zi - fwi-rudodebaisuni kannrennsuru tekisutode, yu-za-ga ziyuuni siyoudekimasu. suisyousareru "
    u"siyouhouhouha arimasenn.";

// Differs from help_message only in its title and the words specific or particular in each
// segment. Editing one of the two usually means checking the other.
inline constexpr char16_t help_descriptor[] =
    u"Descriptor- Text that is associated with the Field Device. This text can be used by the user in any way. There "
    u"is no specific recommended use."
    u"|fr|Descripteur- Texte associé à l'instrument, utilisable librement par l'utilisateur. Aucune utilisation "
    u"particulière n'est recommandée."
    u"|de|Beschreibung- Text, der dem Feldgerät zugeordnet ist und vom Anwender beliebig verwendet werden kann. Es "
    u"gibt keine besondere empfohlene Verwendung."
    u"|kt|kizyutu - fwi-rudodebaisuni kannrennsuru tekisutode, yu-za-ga ziyuuni siyoudekimasu. tokuni suisyousareru "
    u"siyouhouhouha arimasenn.";

// Same pattern as help_descriptor, with the date described as a Gregorian calendar date stored in
// the device.
inline constexpr char16_t help_date[] =
    u"Date- Gregorian calendar date that is stored in the Field Device. This date can be used by the user in any way. "
    u"There is no specific recommended use."
    u"|fr|Date- Date du calendrier grégorien mémorisée dans l'instrument, utilisable librement par l'utilisateur. "
    u"Aucune utilisation particulière n'est recommandée."
    u"|de|Datum- Datum nach dem gregorianischen Kalender, das im Feldgerät gespeichert ist und vom Anwender beliebig "
    u"verwendet werden kann. Es gibt keine besondere empfohlene Verwendung."
    u"|kt|hiduke - fwi-rudodebaisuni kiokusareta guregoriorekino hidukede, yu-za-ga ziyuuni siyoudekimasu. tokuni "
    u"suisyousareru siyouhouhouha arimasenn.";

// The kt segment again brackets HART in .b. and .e. markers. The fr and de segments keep the two
// cases of the English, written variables and action commands.
inline constexpr char16_t help_write_protect[] =
    u"Write Protect Mode- Indicates whether variables can be written to the Field Device, or whether commands that "
    u"cause actions, to be performed in the Field Device, can or cannot occur. Depending on the Field Device, this is "
    u"a mode that is controllable by the user, either via the Field Device hardware or the HART Protocol."
    u"|fr|Mode protection en écriture- Indique si des variables peuvent être écrites dans l'instrument et si des "
    u"commandes qui déclenchent des actions dans l'instrument peuvent être exécutées. Selon l'instrument, "
    u"l'utilisateur commande ce mode par le matériel de l'instrument ou par le protocole HART."
    u"|de|Schreibschutz- Gibt an, ob Variablen in das Feldgerät geschrieben und Befehle, die Aktionen im Feldgerät "
    u"auslösen, ausgeführt werden können. Je nach Feldgerät kann der Anwender diesen Zustand über die Hardware des "
    u"Feldgerätes oder über das HART-Protokoll steuern."
    u"|kt|kakikomikinnsi mo-do - fwi-rudodebaisuni hennsuuwo kakikomerukadouka, mataha fwi-rudodebaisude dousawo "
    u"okonau komanndowo ziltukoudekirukadoukawo simesimasu. fwi-rudodebaisuniyoltute, kono mo-doha "
    u"fwi-rudodebaisuno ha-dowhea mataha .b.HART .e.purotokorude yu-za-ga seigyodekimasu.";

// All four segments are present. Each names the distributing company rather than the manufacturer
// that help_manufacturer_id covers.
inline constexpr char16_t help_private_label_distributor[] =
    u"Private Label Distributor- References the company that is responsible for the distribution of this Field Device "
    u"to customers."
    u"|fr|Distributeur- Désigne la société responsable de la distribution de cet instrument aux clients."
    u"|de|Vertreiber- Bezeichnet die Firma, die für den Vertrieb dieses Feldgerätes an die Kunden verantwortlich ist."
    u"|kt|dhisutoribyu-ta- - kono fwi-rudodebaisuwo kokyakuni hannbaisuru sekininnwo motu kaisyawo sisimasu.";

// The German title is Werknummer rather than a literal translation of the English; the other
// segments translate their titles directly.
inline constexpr char16_t help_final_assembly_number[] =
    u"Final Assembly Number- Number that is used for identification purposes, and is associated with the overall Field "
    u"Device."
    u"|fr|Numéro d'ensemble final- Numéro servant à l'identification, associé à l'instrument dans son ensemble."
    u"|de|Werknummer- Nummer zur Identifikation, die dem Feldgerät als Ganzem zugeordnet ist."
    u"|kt|seizoubanngou - fwi-rudodebaisu zentaini kannrennsuru sikibetuyouno banngoudesu.";

// Referenced by the alias help_response_preambles_local just below, so editing this string changes
// the host-local copy as well.
inline constexpr char16_t help_response_preambles[] =
    u"Number of Response Preambles- Number of Preambles to be sent in the response message from the Field Device to "
    u"the Host."
    u"|fr|Nombre de préambules de réponse- Nombre de préambules dans la réponse transmise à l'hôte par l'instrument."
    u"|de|Anzahl der Antwort-Einleitungen- Notwendige Anzahl der Einleitungen, die das Feldgerät in Antwort auf die "
    u"Anforderung vom Abfragemedium senden muß."
    u"|kt|puriannburusuu - hosutono youkyuunitaisi fwi-rudodebaisuga taioudekiru puriannburuno kazudesu.";

// The host-local copy shows the very help of its universal variable.
inline constexpr const auto& help_response_preambles_local = help_response_preambles;

// Pairs with help_burst_mode_select. This help names which variables are sent in burst, while that
// one names whether bursting happens at all.
inline constexpr char16_t help_burst_command_number[] =
    u"Burst Option- Selects the variable(s) that will be Bursted if Burst Mode is enabled."
    u"|fr|Option rafale- Sélectionne la ou les variables transmises en rafale lorsque le mode rafale est activé."
    u"|de|Burst-Option- Wählt die Variable(n), die gesendet werden, wenn der Burst-Betrieb eingeschaltet ist."
    u"|kt|ba-suto opusyonn - ba-suto mo-doga yuukounotokini ba-suto sousinnsareru hennsuuwo senntakusimasu.";

// The kt segment brackets HART in .b. and .e. markers, as help_physical_signaling_code and
// help_write_protect do.
inline constexpr char16_t help_burst_mode_select[] =
    u"Burst Mode Select- Selects the mode for the Burst Mode functionality. If Burst is enabled the Field Device will "
    u"generate HART messages on the Link without individual requests from the Host."
    u"|fr|Sélection mode rafale- Sélectionne le mode de fonctionnement en rafale. Si le mode rafale est activé, "
    u"l'instrument émet des messages HART sur la ligne sans requête individuelle de l'hôte."
    u"|de|Burst-Betriebsart- Wählt die Betriebsart der Burst-Funktion. Ist Burst eingeschaltet, sendet das Feldgerät "
    u"HART-Nachrichten auf der Leitung ohne einzelne Anforderungen vom Abfragemedium."
    u"|kt|ba-sutomo-do senntaku - ba-suto kinouno mo-dowo senntakusimasu. ba-sutoga yuukounobaai, fwi-rudodebaisuha "
    u"hosutokarano kobetuno rikuesutonasini rainnzyouni .b.HART .e.meltuse-ziwo hasseisimasu.";

// Helps of the status variables.

inline constexpr char16_t help_response_code[] =
    u"Command Specific Response Code- Data that is returned in the Field Device response, that indicates the relative "
    u"success of the Command sent in the Host request. This information may relate to the Data of the Host request or "
    u"to the command itself."
    u"|fr|Code de réponse spécifique à la commande- Donnée renvoyée dans la réponse de l'instrument, qui indique le "
    u"succès relatif de la commande envoyée dans la requête de l'hôte. Cette information peut concerner les données "
    u"de la requête ou la commande elle-même."
    u"|de|Befehlsspezifischer Antwortcode- Daten in der Antwort des Feldgerätes, die angeben, wie erfolgreich der "
    u"Befehl aus der Anforderung des Abfragemediums war. Diese Information kann sich auf die Daten der Anforderung "
    u"oder auf den Befehl selbst beziehen.";

// The Help step of comm_status in status.cpp. The variable's bit texts are the comm_status_bit_*
// strings at the end of this header.
inline constexpr char16_t help_comm_status[] =
    u"Communications Error Summary- The Field Device has detected the following error condition while attempting to "
    u"receive the Host request. Therefore the Command was not accepted, and the Host request caused no change to occur "
    u"in the Field Device."
    u"|fr|Résumé des erreurs de communication- L'instrument a détecté l'erreur suivante en recevant la requête de "
    u"l'hôte. La commande n'a donc pas été acceptée et la requête n'a provoqué aucune modification dans l'instrument."
    u"|de|Zusammenfassung der Kommunikationsfehler- Das Feldgerät hat beim Empfang der Anforderung vom Abfragemedium "
    u"den folgenden Fehler erkannt. Der Befehl wurde daher nicht angenommen, und die Anforderung hat im Feldgerät "
    u"keine Änderung bewirkt."
    u"|kt|tuusinn era- samari- - fwi-rudodebaisuha hosutono rikuesutowo zyusinnsurusaini tugino era-wo "
    u"kennsyutusimasita. sitagaltute komanndoha uketukerarezu, hosutono rikuesutoniyoru fwi-rudodebaisuno hennkouha "
    u"okonawaremasenndesita.";

// The Help step of device_status in status.cpp. Its four listed subjects are separated by slashes
// in every segment.
inline constexpr char16_t help_device_status[] =
    u"Field Device Status- Data indicating that the Field Device has detected condition(s) in the Field Device "
    u"relating to: its hardware / the validity of a variable / its operating status / an internal process."
    u"|fr|État de l'instrument- Donnée indiquant que l'instrument a détecté une ou plusieurs conditions relatives à: "
    u"son matériel / la validité d'une variable / son état de fonctionnement / un processus interne."
    u"|de|Feldgerätestatus- Daten, die anzeigen, dass das Feldgerät Zustände erkannt hat, die sich beziehen auf: seine "
    u"Hardware / die Gültigkeit einer Variablen / seinen Betriebszustand / einen internen Prozess."
    u"|kt|fwi-rudodebaisu sute-tasu - fwi-rudodebaisuga tugini kannrennsuru zyoutaiwo kennsyutusitakotowo simesu "
    u"de-tadesu: ha-dowhea / hennsuuno yuukousei / dousa zyoutai / naibu purosesu.";

// The six device-specific status bytes share one help that carries the byte's number, counted from 1.
inline constexpr char16_t help_xmtr_specific_status_0[] =
    u"Field Device Specific Status Byte 1- Data that has Field Device status information relating to: failures / "
    u"warnings / status of process's."
    u"|fr|Octet d'état d'instrument 1- Octet contenant des informations d'état relatives à des défaillances / des "
    u"avertissements / des procédés."
    u"|de|Feldgerätspezifischer Zustand Byte 1- Daten über feldgerätespezifische Informationen wie: Ausfall / Warnungen "
    u"/ Prozeßzustand."
    u"|kt|fwi-rudodebaisu supesifwiltuku sute-tasu baito 1 - kosyou / keikoku / purosesuno sute-tasuni kannrennsuru "
    u"fwi-rudodebaisu zyouhouno de-tadesu.";

// The Byte 2 copy of the shared help. It matches Label Status group 2 of xmtr_specific_status_1 in
// status.cpp; only the number in each segment differs from its neighbours.
inline constexpr char16_t help_xmtr_specific_status_1[] =
    u"Field Device Specific Status Byte 2- Data that has Field Device status information relating to: failures / "
    u"warnings / status of process's."
    u"|fr|Octet d'état d'instrument 2- Octet contenant des informations d'état relatives à des défaillances / des "
    u"avertissements / des procédés."
    u"|de|Feldgerätspezifischer Zustand Byte 2- Daten über feldgerätespezifische Informationen wie: Ausfall / Warnungen "
    u"/ Prozeßzustand."
    u"|kt|fwi-rudodebaisu supesifwiltuku sute-tasu baito 2 - kosyou / keikoku / purosesuno sute-tasuni kannrennsuru "
    u"fwi-rudodebaisu zyouhouno de-tadesu.";

// Byte 3, used by xmtr_specific_status_2, whose low five bits carry warnings.
inline constexpr char16_t help_xmtr_specific_status_2[] =
    u"Field Device Specific Status Byte 3- Data that has Field Device status information relating to: failures / "
    u"warnings / status of process's."
    u"|fr|Octet d'état d'instrument 3- Octet contenant des informations d'état relatives à des défaillances / des "
    u"avertissements / des procédés."
    u"|de|Feldgerätspezifischer Zustand Byte 3- Daten über feldgerätespezifische Informationen wie: Ausfall / Warnungen "
    u"/ Prozeßzustand."
    u"|kt|fwi-rudodebaisu supesifwiltuku sute-tasu baito 3 - kosyou / keikoku / purosesuno sute-tasuni kannrennsuru "
    u"fwi-rudodebaisu zyouhouno de-tadesu.";

// Byte 4, used by xmtr_specific_status_3, whose bits all come from xmtr_status_unused_bits.
inline constexpr char16_t help_xmtr_specific_status_3[] =
    u"Field Device Specific Status Byte 4- Data that has Field Device status information relating to: failures / "
    u"warnings / status of process's."
    u"|fr|Octet d'état d'instrument 4- Octet contenant des informations d'état relatives à des défaillances / des "
    u"avertissements / des procédés."
    u"|de|Feldgerätspezifischer Zustand Byte 4- Daten über feldgerätespezifische Informationen wie: Ausfall / Warnungen "
    u"/ Prozeßzustand."
    u"|kt|fwi-rudodebaisu supesifwiltuku sute-tasu baito 4 - kosyou / keikoku / purosesuno sute-tasuni kannrennsuru "
    u"fwi-rudodebaisu zyouhouno de-tadesu.";

// Byte 5, used by xmtr_specific_status_4. That variable shares its unused bit array with bytes 4
// and 6.
inline constexpr char16_t help_xmtr_specific_status_4[] =
    u"Field Device Specific Status Byte 5- Data that has Field Device status information relating to: failures / "
    u"warnings / status of process's."
    u"|fr|Octet d'état d'instrument 5- Octet contenant des informations d'état relatives à des défaillances / des "
    u"avertissements / des procédés."
    u"|de|Feldgerätspezifischer Zustand Byte 5- Daten über feldgerätespezifische Informationen wie: Ausfall / Warnungen "
    u"/ Prozeßzustand."
    u"|kt|fwi-rudodebaisu supesifwiltuku sute-tasu baito 5 - kosyou / keikoku / purosesuno sute-tasuni kannrennsuru "
    u"fwi-rudodebaisu zyouhouno de-tadesu.";

// Byte 6, the last, used by xmtr_specific_status_5.
inline constexpr char16_t help_xmtr_specific_status_5[] =
    u"Field Device Specific Status Byte 6- Data that has Field Device status information relating to: failures / "
    u"warnings / status of process's."
    u"|fr|Octet d'état d'instrument 6- Octet contenant des informations d'état relatives à des défaillances / des "
    u"avertissements / des procédés."
    u"|de|Feldgerätspezifischer Zustand Byte 6- Daten über feldgerätespezifische Informationen wie: Ausfall / Warnungen "
    u"/ Prozeßzustand."
    u"|kt|fwi-rudodebaisu supesifwiltuku sute-tasu baito 6 - kosyou / keikoku / purosesuno sute-tasuni kannrennsuru "
    u"fwi-rudodebaisu zyouhouno de-tadesu.";

// Bit descriptions of device_status.

inline constexpr char16_t device_status_bit_1[] =
    u"Process applied to the primary variable is outside the operating limits of the field device"
    u"|fr|Variable primaire hors limites"
    u"|de|Prozeß der Hauptvariablen ist außerhalb des Arbeitsbereiches des Feldgeräts"
    u"|kt|purosesuno itizinyuuryokuga fwi-rudodebaisuno opere-thinngurimiltutowo koeteimasu";

// Used by device_status bit 2, which shares primary_out_of_limits with bit 1. The fr segment is a
// short title, while the other segments are full sentences.
inline constexpr char16_t device_status_bit_2[] =
    u"Process applied to the non-primary variable is outside the operating limits of the field device"
    u"|fr|Variable non primaire hors limites"
    u"|de|Prozeß einer Nebenvariablen ist außerhalb des Arbeitsbereiches des Feldgeräts"
    u"|kt|purosesuno itizi igaino nyuuryokuga fwi-rudodebaisuno opere-thinngurimiltutowo koeteimasu";

// Text of device_status bit 4, the bit paired with output_saturated. The fr segment is again only
// a short title.
inline constexpr char16_t device_status_bit_4[] =
    u"Analog output 1 and its digital representation are outside the operating range limits, and not responding to "
    u"input"
    u"|fr|Sortie analogique 1 saturée"
    u"|de|Analogausgang 1 und sein Digitalwert sind außerhalb der Bereichsgrenzen und folgen nicht dem Eingang"
    u"|kt|anarogusyuturyoku 1 oyobi dezitaruhyougennga dousahanniwo koete, nyuuryokuni outousiteimasenn";

// Text of device_status bit 8, the bit paired with output_fixed.
inline constexpr char16_t device_status_bit_8[] =
    u"Analog output 1 and its digital representation are in fixed mode, and not responsive to input changes"
    u"|fr|Sortie analogique 1 fixée"
    u"|de|Analogausgang 1 und sein Digitalwert sind im Festwertbetrieb und folgen nicht dem Eingang"
    u"|kt|anarogusyuturyoku 1 oyobi dezitaruhyougennha kotei mo-dode, nyuuryokuno hennkani outousimasenn";

// Text of device_status bit 16, built through bit() with 13, the same argument bit 128 gets.
inline constexpr char16_t device_status_bit_16[] =
    u"Field device has more status available"
    u"|fr|Plus d'états disponibles"
    u"|de|Weitere Statusinformationen im Feldgerät verfügbar"
    u"|kt|fwi-rudodebaisuni sarani sute-tasu zyouhouga arimasu";

// Text of device_status bit 32. The fr segment gives a two-word summary in place of the full
// sentence of the other segments.
inline constexpr char16_t device_status_bit_32[] =
    u"A reset or self test of the field device has occurred, or power has been removed and reapplied"
    u"|fr|Démarrage à froid"
    u"|de|Feldgerät wurde zurückgesetzt, hat einen Selbsttest ausgeführt oder war ohne Spannung"
    u"|kt|fwi-rudodebaisuno rise-tto mataha serufutesutoga okonawaretaka, denngennga saitounyuusaremasita";

// Text of device_status bit 64, the one bit there given a fourth bit() argument. This string has
// no kt segment.
inline constexpr char16_t device_status_bit_64[] =
    u"A modification has been made to the configuration of the field device"
    u"|fr|La configuration a changé"
    u"|de|Feldgerät Konfiguration wurde verändert";

// Text of device_status bit 128, the highest bit and the value BitEnumType uses for that variable.
inline constexpr char16_t device_status_bit_128[] =
    u"Field device has malfunctioned due to a hardware error or failure"
    u"|fr|Défaillance instrument"
    u"|de|Feldgerät gestört durch Hardwarefehler oder Ausfall"
    u"|kt|ha-dowhea era- mataha kosyouniyori fwi-rudodebaisuni huguaiga hasseisimasita";

// Bit descriptions of comm_status.

inline constexpr char16_t comm_status_bit_2[] =
    u"Buffer overflow|fr|Débordement tampon|de|Pufferüberlauf|kt|baltufwa- o-ba-huro-";

// Text of comm_status bit 8. It has only default, fr and de segments, with no kt segment.
inline constexpr char16_t comm_status_bit_8[] =
    u"Longitudinal parity error|fr|Erreur parité longitudinale|de|Längsparitätsfehler";

// Text of comm_status bit 16, short enough to fit on one line with all four segments.
inline constexpr char16_t comm_status_bit_16[] = u"Framing error|fr|Erreur trame|de|Formfehler|kt|hure-mu era-";

// Text of comm_status bit 32. Its de segment writes the umlaut as Ue, unlike the other German
// texts here.
inline constexpr char16_t comm_status_bit_32[] =
    u"Overrun error|fr|Erreur cadence|de|Ueberlauffehler|kt|o-ba-rann era-";

// Text of comm_status bit 64, the highest comm_status bit. Like bit 8, it has no kt segment.
inline constexpr char16_t comm_status_bit_64[] =
    u"Vertical parity error|fr|Erreur parité verticale|de|Vertikalparitätsfehl";

}  // namespace qvr::module::texts
