# Variablen und Auswahlzweige müssen strukturell mit en-US.ftl übereinstimmen.
# Files — deutsche Übersetzung.

files-time-unknown = unbekannte Zeit

## Keyboard shortcuts

files-shortcuts-title = Tastenkürzel
files-shortcuts-summary = Diese Tasten gelten, solange die Dateiliste den Fokus hat
files-shortcuts-primary = Strg+A, Strg+C, Strg+X, Strg+V: alles auswählen, kopieren, ausschneiden und einfügen
files-shortcuts-navigate = Pfeil hoch, Pfeil runter: in der Liste bewegen; Pos1, Ende: zum ersten oder letzten Objekt; mit Umschalt die Auswahl erweitern
files-shortcuts-grid = Pfeil links, Pfeil rechts: im Raster bewegen
files-shortcuts-open = Eingabe: das fokussierte Objekt öffnen; Alt+Eingabe: seine Eigenschaften
files-shortcuts-location = Strg+L: einen Ort eingeben; Rücktaste, Alt+Pfeil hoch: einen Ordner nach oben; Alt+Pos1: persönlicher Ordner; Alt+Pfeil links, Alt+Pfeil rechts: zurück oder vorwärts
files-shortcuts-new-folder = Strg+Umschalt+N: neuer Ordner; Strg+N: neues Fenster; Strg+D: Ordner zu den Favoriten
files-shortcuts-edit = F2: umbenennen; Entf: in den Papierkorb verschieben; Umschalt+Entf: endgültig löschen; Strg+Z: letzten Vorgang rückgängig machen; Strg+Umschalt+Z: wiederholen
files-shortcuts-hidden = Strg+H: verborgene Dateien; Strg+1, Strg+2: Liste oder Raster; F9: Seitenleiste
files-shortcuts-size = Strg++, Strg+-, Strg+0: Objekte größer, kleiner oder in Standardgröße anzeigen
files-shortcuts-context = Menütaste, Umschalt+F10: Kontextmenü öffnen; F10: Hauptmenü öffnen; F5: neu laden
files-shortcuts-close = Esc: Menü oder Dialog schließen oder die Auswahl aufheben

## Availability actions and status

files-keep-offline = Offline verfügbar halten
files-use-automatic-storage = Speicherort automatisch verwalten
files-pinned-by-parent = Vom übergeordneten Ordner offline verfügbar gehalten
files-retry-download = Herunterladen erneut versuchen
files-free-local-space = Speicherplatz freigeben
files-no-pin-needed = Kein ausgewähltes Objekt muss offline verfügbar gehalten werden
files-no-direct-pin = Kein ausgewähltes Objekt wird direkt offline verfügbar gehalten
files-keeping-offline = { $count ->
        [one] { $count } Objekt wird offline verfügbar gehalten
       *[other] { $count } Objekte werden offline verfügbar gehalten
    }
files-using-automatic = { $count ->
        [one] Speicherort wird für { $count } Objekt automatisch verwaltet
       *[other] Speicherort wird für { $count } Objekte automatisch verwaltet
    }
files-offline-policy-failed = Offline-Verfügbarkeit konnte nicht geändert werden: { $errors }
files-no-retryable-transfer = Für keine ausgewählte Übertragung ist ein erneuter Versuch möglich
files-retrying-transfers = { $count ->
        [one] { $count } Übertragung wird erneut versucht
       *[other] { $count } Übertragungen werden erneut versucht
    }
files-retry-failed = Erneuter Versuch fehlgeschlagen: { $errors }
files-no-local-space-releasable = Für kein ausgewähltes Objekt lässt sich Speicherplatz freigeben
files-freeing-local-space = { $count ->
        [one] Speicherplatz wird für { $count } Objekt freigegeben
       *[other] Speicherplatz wird für { $count } Objekte freigegeben
    }
files-free-local-space-failed = Speicherplatz konnte nicht freigegeben werden: { $errors }
files-eviction-needs-confirmation = Es ließ sich nicht bestätigen, dass der Inhalt anderswo sicher gespeichert ist; eine Bestätigung ist erforderlich
files-destructive-eviction-title = Nicht überprüfte lokale Kopie entfernen?
files-destructive-eviction-summary = { $count ->
        [one] Für { $count } Objekt ist keine weitere Kopie überprüft.
       *[other] Für { $count } Objekte ist keine weitere Kopie überprüft.
    }
files-destructive-eviction-no-replica = Für diesen Inhalt konnte keine dauerhafte Kopie überprüft werden.
files-destructive-eviction-loss = Ist dies die einzige Kopie, geht der Inhalt beim Entfernen endgültig verloren.
files-destructive-eviction-protected = Offline verfügbar gehaltene Objekte bleiben auf diesem Gerät und werden nicht entfernt.
files-destructive-eviction-confirm = Lokale Kopie trotzdem entfernen
files-destructive-eviction-started = { $count ->
        [one] { $count } lokale Kopie wird entfernt
       *[other] { $count } lokale Kopien werden entfernt
    }
files-permanent-delete-title = { $count ->
        [one] „{ $name }“ endgültig löschen?
       *[other] { $count } Objekte endgültig löschen?
    }
files-permanent-delete-summary = { $count ->
        [one] { $count } ausgewähltes Objekt wird endgültig aus dem Papierkorb gelöscht.
       *[other] { $count } ausgewählte Objekte werden endgültig aus dem Papierkorb gelöscht.
    }
files-permanent-delete-loss = Dies kann nicht rückgängig gemacht werden.
files-permanent-delete-confirm = Endgültig löschen
files-empty-trash-title = Papierkorb endgültig leeren?
files-empty-trash-summary = { $count ->
        [one] 1 Objekt wird aus dem Papierkorb entfernt.
       *[other] Alle { $count } Objekte werden aus dem Papierkorb entfernt.
    }
files-empty-trash-confirm = Papierkorb leeren
files-cancel = Abbrechen

## Properties and availability sheet

files-property-collaborative-record = Datensatz zur gemeinsamen Bearbeitung: { $record }
files-property-content = Inhalt: { $hash }…
files-residency-metadata-only = nur Metadaten
files-residency-partly-local = teilweise heruntergeladen ({ $bytes })
files-residency-local = vollständig heruntergeladen ({ $bytes })
files-property-on-device = Auf diesem Gerät: { $state }
files-property-sharing = Aktive Freigaben: { $count }
files-property-history = Versionen: { $versions } · Offene Konflikte: { $conflicts }
files-properties-collab-summary = Gemeinsam bearbeitete Datei in einem geteilten Arbeitsbereich
files-availability-title = Verfügbarkeit: { $name }
files-availability-title-short = Verfügbarkeit …
files-not-stored = Nicht auf diesem Gerät gespeichert
files-partly-stored = Teilweise auf diesem Gerät gespeichert ({ $bytes })
files-stored = Auf diesem Gerät gespeichert ({ $bytes })
files-kept-offline-parent = Von einem übergeordneten Ordner offline verfügbar gehalten
files-kept-offline = Offline verfügbar gehalten
files-automatic-storage = Speicherort automatisch verwaltet
files-replica-unverified = Kopien nicht überprüft
files-replica-counts = Kopien: { $reachable } erreichbar, { $durable } dauerhaft
files-transfer-state = Übertragung: { $state }
files-transfer-idle = inaktiv
files-transfer-queued = in der Warteschlange
files-transfer-downloading = wird heruntergeladen
files-transfer-uploading = wird hochgeladen
files-transfer-verifying = wird überprüft

## Sharing

files-search-collaborative-records = Gemeinsam bearbeitete Dateien
files-search-record-provenance = Datensatz zur gemeinsamen Bearbeitung
files-copy-one-time-link = Einmal-Freigabelink kopieren
files-share-composer-named = Mit { $person } teilen: { $permission }, { $expiry }
files-share-composer-link = Freigabelink: { $permission }, { $expiry }, { $uses }
files-share-choice-view = darf ansehen
files-share-choice-edit = darf bearbeiten
files-share-choice-day = läuft nach 1 Tag ab
files-share-choice-week = läuft nach 1 Woche ab
files-share-choice-month = läuft nach 30 Tagen ab
files-share-choice-never = läuft nie ab
files-share-choice-one-use = einmal nutzbar
files-share-choice-bounded-uses = { $count ->
        [one] höchstens { $count } Nutzung
       *[other] höchstens { $count } Nutzungen
    }
files-share-creating = Freigabelink wird erstellt …
files-share-invalid-options = Diese Freigabeoptionen sind ungültig
files-share-link-needs-expiry = Freigabelinks benötigen ein Ablaufdatum
files-share-invalid-uses = Freigabelinks benötigen eine Nutzungsgrenze von 1 bis 1.000
files-share-recipient-unreachable = Diese Person hat kein zertifiziertes Empfangsgerät
files-sharing-access = Freigabe und Zugriff …
files-share-with = Mit { $person } teilen
files-revoke-subject = Widerrufen: { $subject }
files-shared-link = Freigabelink
files-share-link-pending = Ein Freigabelink wird bereits erstellt
files-share-change-pending = Eine Freigabeänderung läuft bereits
files-select-collaborative-file = Wählen Sie eine gemeinsam bearbeitete Datei aus
files-select-shared-file = Wählen Sie eine geteilte Datei aus
files-sharing-unavailable = Freigaben sind in diesem Arbeitsbereich nicht verfügbar
files-creating-one-use-link = Einmal-Freigabelink wird erstellt …
files-share-with-progress = Wird mit { $person } geteilt …
files-revoking-access = Zugriff wird widerrufen …
files-not-shared = Nicht geteilt
files-anyone-link = Alle mit dem Freigabelink
files-can-view = Darf ansehen
files-can-edit = Darf bearbeiten
files-grant-active = aktiv
files-grant-expired = abgelaufen
files-grant-revoked = widerrufen
files-grant-exhausted = aufgebraucht
files-no-expiry = kein Ablaufdatum
files-expires = läuft ab: { $time }
files-share-grant-line = { $subject } · { $permission } · { $status } · { $expiry }
files-sharing-title = Freigabe: { $name }
files-certified-devices = { $person }: { $devices }
files-certified-device-detail = { $device } · { $fingerprint } · { $capabilities } · ausgestellt { $issued } · { $expiry }
files-device-cap-own = besitzt Arbeitsbereiche
files-device-cap-admit = lässt Geräte zu
files-device-cap-host = dient als Host
files-device-cap-read-all = liest alle Arbeitsbereiche
files-device-cap-member = Mitglied
files-sharing-summary = { $count } { $count ->
        [one] aktive Freigabe
       *[other] aktive Freigaben
    }
files-link-copied = Freigabelink in die Zwischenablage kopiert
files-share-created = Mit { $person } geteilt
files-share-created-pending = Mit { $person } geteilt; die Zustellung an die Geräte steht noch aus
files-share-created-delivered = Mit { $person } geteilt und an die Geräte zugestellt
files-access-revoked = Zugriff widerrufen
files-share-inactive = Diese Freigabe war nicht mehr aktiv

## History and conflict resolution

files-version-history = Versionsverlauf …
files-restore-previous = Vorherige Version wiederherstellen
files-resolve-keep-current = Konflikt lösen: aktuelle Version behalten
files-resolve-use-other = Konflikt lösen: andere Version verwenden
files-history-version-line = { $action } von { $person }, { $time }
files-history-older = { $count ->
        [one] { $count } ältere Version
       *[other] { $count } ältere Versionen
    }
files-conflict-needs-review = Konflikt muss geprüft werden
files-conflict-resolved-strategy = Konflikt gelöst: { $strategy }
files-conflict-resolved = Konflikt gelöst
files-strategy-keep-current = Aktuelle Version behalten
files-strategy-use-other = Andere Version verwenden
files-strategy-keep-both = Beide Versionen behalten
files-strategy-merge = Zusammenführen
files-conflict-line = Konflikt { $conflict }: { $status }
files-conflict-resolve-hint = Behalten Sie über das Kontextmenü die aktuelle Version oder verwenden Sie die andere
files-conflict-unsupported-hint = Diese Art von Konflikt lässt sich hier nicht lösen
files-history-title = Versionsverlauf: { $name }
files-history-summary = Versionen: { $versions } · Aktuelle Stände: { $heads }
files-history-change-pending = Eine Änderung am Verlauf läuft bereits
files-select-file-with-history = Wählen Sie eine Datei mit Versionsverlauf aus
files-version-restored = Version wiederhergestellt
files-restoring-version = Version wird wiederhergestellt …
files-keeping-current = Aktuelle Version wird behalten …
files-applying-other = Andere Version wird übernommen …
files-merging-versions = Versionen werden zusammengeführt …
files-merge-review-menu = Zusammenführung prüfen
files-merge-review-title = Zusammenführung prüfen: { $name }
files-merge-review-summary = Prüfung der Zusammenführung
files-merge-review-checking = Es wird geprüft, ob sich beide Änderungen konfliktfrei zusammenführen lassen …
files-merge-review-checking-detail = Kavo vergleicht beide Änderungen mit ihrer gemeinsamen Basis. Währenddessen wird nichts geändert.
files-merge-review-safe = Beide Änderungen lassen sich konfliktfrei zusammenführen
files-merge-review-needs-review = Diese Zusammenführung muss von Hand geprüft werden
files-merge-review-unavailable = Für diesen Konflikt ist keine Prüfung der Zusammenführung verfügbar
files-merge-review-no-apply = Diese Zusammenführung wird nicht automatisch übernommen.
files-merge-review-incoming = Eingehende Änderung von Gerät { $device }
files-merge-review-diff = Änderungen: { $summary }
files-merge-review-guard = Kavo prüft vor dem Übernehmen die genaue Basis und beide Revisionen erneut und bricht ab, falls sich eine davon geändert hat.
files-merge-review-undo = Die Zusammenführung wird als neue Version gespeichert und kann über den Versionsverlauf rückgängig gemacht werden.
files-merge-apply-safe = Geprüfte Zusammenführung übernehmen
files-merge-apply-safe-detail = Übernimmt die geprüfte Zusammenführung als neue signierte Version
files-conflict-workflow-required = Zusammenführungen werden über „Zusammenführung prüfen“ übernommen
files-conflict-resolved-signed = Konflikt gelöst; die neue Version ist signiert
files-history-change-saved = Änderung am Verlauf gespeichert
files-history-action-created = Erstellt
files-history-action-edited = Bearbeitet
files-history-action-renamed = Umbenannt
files-history-action-moved = Verschoben
files-history-action-deleted = Gelöscht
files-history-action-conflict-resolved = Konflikt gelöst
files-history-action-restored = Wiederhergestellt
files-history-action-changed = Geändert
files-history-current-version = Aktuelle Version
files-history-timeline-detail = Wählen Sie eine Version aus, um sie anzusehen oder mit der aktuellen zu vergleichen
files-history-preview-title = Version vom { $time }
files-history-compare-title = Mit der aktuellen Version vergleichen
files-history-selected-action = Änderung: { $action }
files-history-selected-by = Von: { $person }
files-history-selected-at = Zeitpunkt: { $time }
files-history-version-id = Version: { $id }
files-history-content-identity = Inhalt: { $hash }
files-history-metadata-identity = Metadaten: { $hash }
files-history-no-content = Für diese Version ist kein Inhalt aufgezeichnet
files-history-compare-content = Inhalt: { $state }
files-history-compare-metadata = Metadaten: { $state }
files-history-same = gleich
files-history-different = verschieden
files-history-show-activity = Aktivität anzeigen
files-history-compare = Vergleichen
files-history-hide-compare = Vergleich ausblenden
files-history-restore-selected = Diese Version wiederherstellen
files-history-current-version-label = Aktuell
files-history-timeline-a11y = Versionszeitleiste, { $count } { $count ->
        [one] Version
       *[other] Versionen
    }
files-history-timeline-a11y-item = { $action } von { $person }, { $time }

## Accessible collaborative state

files-a11y-transfer-failed = Übertragung fehlgeschlagen
files-a11y-transfer-queued = Übertragung in der Warteschlange
files-a11y-downloading = Wird heruntergeladen
files-a11y-uploading = Wird hochgeladen
files-a11y-verifying = Wird überprüft
files-a11y-online-only = Nur online
files-a11y-partly-offline = Teilweise offline verfügbar
files-a11y-available-offline = Offline verfügbar
files-a11y-kept-offline-parent = Von einem übergeordneten Ordner offline verfügbar gehalten
files-a11y-kept-offline = Offline verfügbar gehalten
files-a11y-replica-unknown = Kopien unbekannt
files-a11y-durably-replicated = Dauerhaft repliziert
files-a11y-not-durably-replicated = Nicht dauerhaft repliziert
files-a11y-shared-recipients = { $count ->
        [one] Mit { $count } Empfänger geteilt
       *[other] Mit { $count } Empfängern geteilt
    }
files-a11y-version-conflict = Versionskonflikt

## Service and received-share errors/status

files-history-encode-failed = Die Verlaufsanfrage konnte nicht kodiert werden
files-history-request-too-large = Die Verlaufsanfrage überschreitet ihre Übertragungsgrenze
files-history-restore-failed = Diese Version konnte nicht wiederhergestellt werden: { $error }
files-conflict-strategy-unsupported = Die Konfliktstrategie { $strategy } wird nicht unterstützt
files-conflict-encode-failed = Die Konfliktanfrage konnte nicht kodiert werden
files-conflict-request-too-large = Die Konfliktanfrage überschreitet ihre Übertragungsgrenze
files-conflict-resolve-failed = Dieser Konflikt konnte nicht gelöst werden: { $error }
files-share-wrong-response = Der Freigabedienst hat eine unerwartete Antwort geliefert
files-share-runtime-failed = Der Freigabe-Client konnte nicht gestartet werden: { $error }
files-share-unavailable-error = Freigabedienst nicht verfügbar: { $error }
files-share-encode-failed = Die Freigabeanfrage konnte nicht kodiert werden: { $error }
files-share-request-too-large = Die Freigabeanfrage überschreitet ihre Übertragungsgrenze
files-share-request-failed = Der Freigabelink konnte nicht angefordert werden: { $error }
files-share-flush-failed = Die Freigabeanfrage konnte nicht gesendet werden: { $error }
files-share-no-response = Der Freigabedienst hat nicht geantwortet: { $error }
files-share-response-too-large = Der Freigabedienst hat eine übergroße Antwort geliefert
files-share-response-truncated = Die Antwort des Freigabedienstes war abgeschnitten: { $error }
files-share-response-invalid = Ungültige Antwort des Freigabedienstes: { $error }
files-share-refused = Der Freigabedienst hat die Anfrage abgelehnt ({ $code })
files-received-refused = Der Dienst für empfangene Dateien hat den Freigabelink abgelehnt ({ $code })
files-received-retry-refused = Der Dienst für empfangene Dateien konnte es nicht erneut versuchen ({ $code })
files-received-wrong-response = Der Dienst für empfangene Dateien hat eine unerwartete Antwort geliefert
files-received-runtime-failed = Der Client für empfangene Dateien konnte nicht gestartet werden: { $error }
files-received-encode-failed = Die Anfrage für empfangene Dateien konnte nicht kodiert werden
files-received-request-too-large = Die Anfrage für empfangene Dateien überschreitet ihre Grenze
files-received-unavailable = Der Dienst für empfangene Dateien ist nicht erreichbar
files-received-no-response = Der Dienst für empfangene Dateien hat nicht geantwortet
files-received-response-too-large = Der Dienst für empfangene Dateien hat eine übergroße Antwort geliefert
files-received-response-truncated = Die Antwort des Dienstes für empfangene Dateien war abgeschnitten
files-received-response-invalid = Der Dienst für empfangene Dateien hat eine ungültige Antwort geliefert
files-received-not-available = Der Dienst für empfangene Dateien ist nicht verfügbar
files-received-fd-clone-failed = Der Deskriptor des Dienstes für empfangene Dateien konnte nicht dupliziert werden
files-received-fd-invalid = Der Deskriptor des Dienstes für empfangene Dateien ist ungültig
files-received-file = Geteilte Datei empfangen
files-received-mount-starting = Geteilte Datei zugelassen; Einbindung wird gestartet
files-received-admitted = Geteilte Datei zugelassen
files-received-link-read-failed = Der Freigabelink konnte nicht gelesen werden
files-received-link-too-large = Der Freigabelink ist zu lang
files-received-link-invalid-text = Der Freigabelink ist kein gültiger Text
files-received-link-empty = Der Freigabelink ist leer

## Application chrome and navigation

files-app-title = Dateien
files-back = Zurück
files-forward = Vorwärts
files-up = Einen Ordner nach oben
files-view-mode = Ansichtsmodus
files-view-list = Liste
files-view-grid = Raster
files-sort-by = Sortieren nach
files-view-options = Ansichtsoptionen
files-path-placeholder = Pfad eingeben, z. B. ~/Dokumente
files-place-home = Persönlicher Ordner
files-place-favourites = Favoriten
files-place-favorites = Favoriten
files-place-system = System
files-place-root = Wurzelordner
files-place-trash = Papierkorb
files-place-workspace = Arbeitsbereich
files-place-documents = Dokumente
files-place-downloads = Downloads
files-place-pictures = Bilder
files-place-music = Musik
files-place-videos = Videos

## List, empty/error state and accessibility

files-column-name = Name
files-column-size = Größe
files-column-modified = Geändert
files-column-type = Typ
files-column-origin = Ursprünglicher Ort
files-column-deleted = Gelöscht
files-type-text = Reiner Text
files-type-text-format = { $format }-Text
files-type-image = { $format }-Bild
files-type-audio = { $format }-Audio
files-type-video = { $format }-Video
files-type-font = { $format }-Schrift
files-type-archive = { $format }-Archiv
files-type-document = { $format }-Dokument
files-try-again = Erneut versuchen
files-loading = Wird geladen …
files-loading-folder = { $path } wird geladen
files-loading-title = Ordner wird geöffnet
files-loading-detail = { $path } wird geladen
files-new-window-failed = Neues Fenster konnte nicht geöffnet werden: { $error }
files-link-target-missing = „{ $name }“ kann nicht geöffnet werden: Die Verknüpfung führt zu „{ $target }“, das nicht gefunden wird
files-directory-read-failed = Dieser Ordner konnte nicht geöffnet werden: { $error }
files-folder-deleted-outside = „{ $name }“ wurde gelöscht; „{ $shown }“ wird angezeigt
files-load-error-title = Dieser Ordner konnte nicht geöffnet werden
files-load-error-detail = { $error } · { $path }
files-a11y-load-error = Ordner konnte nicht geladen werden: { $error }. „Erneut versuchen“ ist verfügbar
files-a11y-panel-details = { $title }. { $summary }. { $details }. Drücken Sie Esc, um zu schließen
files-a11y-dialog-close = { $summary }. Drücken Sie Esc, um zu schließen
files-a11y-activity = Aktivität im Dateimanager
files-a11y-current-folder = Aktueller Ordner: { $path }
files-a11y-places = Orte
files-a11y-favourite = Favorit
files-a11y-system-location = Systemort
files-a11y-place-description = { $section }, { $path }
files-a11y-drag-copy = { $what } wird gezogen: Ablegen kopiert
files-a11y-drag-move = { $what } wird gezogen: Ablegen verschiebt
files-a11y-breadcrumbs = Pfadleiste
files-a11y-folded-breadcrumbs = Eingeklappte Ordner: { $folders }
files-a11y-folded-breadcrumbs-action = Drücken Sie die Eingabetaste, um den ganzen Pfad zu bearbeiten
files-a11y-current-breadcrumb = Aktueller Ordner, { $path }. Drücken Sie die Eingabetaste, um den Pfad zu bearbeiten
files-a11y-open-folder = { $path } öffnen
files-empty-trash = Der Papierkorb ist leer
files-empty-folder = Dieser Ordner ist leer
files-item-count = { $count } { $count ->
        [one] Objekt
       *[other] Objekte
    }
files-selected-count = { $base }  ·  { $count } ausgewählt
files-a11y-list = Dateiliste
files-a11y-folder = Ordner
files-a11y-file = Datei, { $size }
files-new-name-placeholder = Neuer Name

## Properties

files-property-type = Typ: { $type }
files-property-location = Ort: { $location }
files-property-size = Größe: { $size }
files-property-size-exact = Größe: { $size } ({ $bytes ->
        [one] 1 Byte
       *[other] { $bytes } Bytes
    })
files-property-contents = Inhalt: { $count ->
        [one] 1 Objekt
       *[other] { $count } Objekte
    }, { $size }
files-property-contents-counting = Inhalt: bisher { $count ->
        [one] 1 Objekt
       *[other] { $count } Objekte
    }, { $size }, wird gezählt …
files-property-permissions = Zugriffsrechte: { $mode }
files-property-owner = Besitzer: { $owner }, Gruppe: { $group }
files-property-modified = Geändert: { $time }
files-property-dimensions = Abmessungen: { $width } × { $height }
files-property-duration = Dauer: { $duration }
files-property-pages = Seiten: { $count }
files-property-codec = Codec: { $codec }
files-property-container = Container: { $container }
files-property-unknown = Unbekannt
files-properties-title = Eigenschaften: { $name }
files-properties-summary = Dateidetails
files-properties-several-title = Eigenschaften: { $count ->
        [one] 1 Objekt
       *[other] { $count } Objekte
    }
files-property-selection = Ausgewählt: { $files ->
        [one] 1 Datei
       *[other] { $files } Dateien
    }, { $folders ->
        [one] 1 Ordner
       *[other] { $folders } Ordner
    }
files-property-total = Gesamt: { $count ->
        [one] 1 Objekt
       *[other] { $count } Objekte
    }, { $size } ({ $bytes ->
        [one] 1 Byte
       *[other] { $bytes } Bytes
    })
files-property-total-counting = Gesamt bisher: { $count ->
        [one] 1 Objekt
       *[other] { $count } Objekte
    }, { $size }, wird gezählt …
files-permissions-button = Zugriffsrechte …
files-permissions-title = Zugriffsrechte: { $name }
files-permissions-items = { $count ->
        [one] 1 Objekt
       *[other] { $count } Objekte
    }
files-permissions-summary = Wer sie öffnen, ändern und ausführen darf
files-permissions-private = Nur Sie können öffnen und ändern ({ $bits })
files-permissions-shared-read = Alle können öffnen, nur Sie können ändern ({ $bits })
files-permissions-group-write = Sie und Ihre Gruppe können ändern, alle können öffnen ({ $bits })
files-permissions-program = Als Programm ausführbar, nur Sie können ändern ({ $bits })
files-permissions-read-only = Niemand kann ändern, alle können öffnen ({ $bits })
files-permissions-apply = Anwenden
files-permissions-changed = Zugriffsrechte von { $count ->
        [one] 1 Objekt
       *[other] { $count } Objekten
    } geändert
files-permissions-failed = Zugriffsrechte von { $count ->
        [one] 1 Objekt
       *[other] { $count } Objekten
    } konnten nicht geändert werden
files-permissions-none-owned = Nur der Eigentümer eines Objekts kann seine Zugriffsrechte ändern

## Ordinary operation results

files-new-folder-default-name = Neuer Ordner
files-created-folder = Ordner erstellt
files-new-folder-failed = Ordner konnte nicht erstellt werden: { $error }
files-permanently-deleted = { $count ->
        [one] { $count } Objekt endgültig gelöscht
       *[other] { $count } Objekte endgültig gelöscht
    }
files-delete-failed = Löschen fehlgeschlagen: { $error }
files-moved-to-trash = { $count ->
        [one] { $count } Objekt in den Papierkorb verschoben
       *[other] { $count } Objekte in den Papierkorb verschoben
    }
files-restored = { $count ->
        [one] { $count } Objekt wiederhergestellt
       *[other] { $count } Objekte wiederhergestellt
    }
files-undo-move-trash = Rückgängig: In den Papierkorb verschieben
files-undo = Rückgängig
files-undo-trash-restored = { $count ->
        [one] 1 Objekt
       *[other] { $count } Objekte
    } wiederhergestellt
files-undo-trash-unavailable = Rückgängigmachen ist nicht mehr möglich, weil sich der Papierkorb geändert hat
files-undo-trash-failed = Die Objekte aus dem Papierkorb konnten nicht wiederhergestellt werden: { $error }
files-restore-failed = Wiederherstellen fehlgeschlagen: { $error }
files-trash-already-empty = Der Papierkorb ist bereits leer
files-emptied-trash = Papierkorb geleert ({ $count })
files-empty-trash-failed = Leeren des Papierkorbs fehlgeschlagen: { $error }
files-copied = { $count ->
        [one] { $count } Objekt kopiert
       *[other] { $count } Objekte kopiert
    }
files-cut = { $count ->
        [one] { $count } Objekt ausgeschnitten
       *[other] { $count } Objekte ausgeschnitten
    }
files-created-file = Datei erstellt
files-new-file-failed = Datei konnte nicht erstellt werden: { $error }
files-added-favourite = Zu Favoriten hinzugefügt
files-removed-favourite = Aus Favoriten entfernt
files-moved-with-failures = { $moved ->
        [one] { $moved } Objekt nach „{ $destination }“ verschoben ({ $failed } fehlgeschlagen)
       *[other] { $moved } Objekte nach „{ $destination }“ verschoben ({ $failed } fehlgeschlagen)
    }
files-copied-to-folder = { $count ->
        [one] { $count } Objekt nach „{ $destination }“ kopiert
       *[other] { $count } Objekte nach „{ $destination }“ kopiert
    }
files-moved-to-folder = { $count ->
        [one] { $count } Objekt nach „{ $destination }“ verschoben
       *[other] { $count } Objekte nach „{ $destination }“ verschoben
    }
files-nothing-to-move = Nichts zu verschieben
files-pasted = { $count ->
        [one] { $count } Objekt eingefügt
       *[other] { $count } Objekte eingefügt
    }
files-pasted-with-failures = { $count ->
        [one] { $count } Objekt eingefügt ({ $failed } fehlgeschlagen)
       *[other] { $count } Objekte eingefügt ({ $failed } fehlgeschlagen)
    }
files-pasted-with-errors = { $count ->
        [one] { $count } Objekt eingefügt ({ $failed } fehlgeschlagen): { $failures }
       *[other] { $count } Objekte eingefügt ({ $failed } fehlgeschlagen): { $failures }
    }
files-renamed = Umbenannt
files-rename-not-text = Enthält Bytes, die kein Text sind
files-rename-failed = Umbenennen fehlgeschlagen: { $error }

## Context, view and sort menus

files-menu-open = Öffnen
files-action-reveal = Im Dateimanager anzeigen
files-menu-restore = Wiederherstellen
files-menu-delete-permanently = Endgültig löschen
files-menu-empty-trash = Papierkorb leeren
files-menu-rename = Umbenennen
files-action-rename-prompt = Neuer Name
files-menu-cut = Ausschneiden
files-menu-copy = Kopieren
files-menu-properties = Eigenschaften …
files-menu-paste = Einfügen
files-menu-new-folder = Neuer Ordner
files-menu-new-file = Neue Datei  ›
files-menu-move-trash = In den Papierkorb verschieben
files-menu-add-favourite = Zu Favoriten hinzufügen
files-menu-remove-favourite = Aus Favoriten entfernen
files-menu-hide-hidden = Verborgene Dateien ausblenden
files-menu-show-hidden = Verborgene Dateien anzeigen
files-menu-sort-name = Nach Name sortieren
files-menu-sort-size = Nach Größe sortieren
files-menu-sort-type = Nach Typ sortieren
files-menu-sort-date = Nach Datum sortieren
files-menu-open-terminal = Terminal hier öffnen
files-sort-name = Name
files-sort-size = Größe
files-sort-type = Typ
files-sort-date = Datum
files-sort-ascending = Aufsteigend
files-sort-descending = Absteigend
files-sort-numbers = Zahlen nach Wert
files-new-from-template = Neu: { $name }
files-drag-items = { $count } { $count ->
        [one] Objekt
       *[other] Objekte
    }

## Archives

files-archive-extract = Archiv entpacken
files-archive-extract-here = Hier entpacken
files-archive-compress = Als ZIP komprimieren
files-archive-select-compress = Wählen Sie Dateien oder Ordner zum Komprimieren aus
files-archive-read-only = Archive sind schreibgeschützt, bis sie entpackt werden
files-trash-read-only = Objekte im Papierkorb können nur wiederhergestellt oder endgültig gelöscht werden
files-archive-open-after-extract = Entpacken Sie dieses Archiv, um die enthaltenen Dateien zu öffnen oder zu bearbeiten
files-archive-select = Wählen Sie ein ZIP-, TAR- oder TAR.GZ-Archiv zum Entpacken aus
files-archive-extracted = { $count ->
        [one] 1 Datei entpackt
       *[other] { $count } Dateien entpackt
    }
files-archive-extracted-partial = { $count ->
        [one] { $count } Datei entpackt; { $failures }
       *[other] { $count } Dateien entpackt; { $failures }
    }
files-archive-extract-failed = Archiv konnte nicht entpackt werden: { $error }
files-archive-created = { $name } erstellt
files-archive-created-left-out = { $count ->
        [one] { $name } erstellt; 1 Verknüpfung oder Spezialdatei wurde ausgelassen
       *[other] { $name } erstellt; { $count } Verknüpfungen oder Spezialdateien wurden ausgelassen
    }
files-archive-create-failed = Archiv konnte nicht erstellt werden: { $error }
files-archive-nothing-to-compress = nichts zu speichern (Verknüpfungen und Spezialdateien wie Pipes, Sockets und Geräte werden ausgelassen)

## File-operation validation

files-folder-name-empty = Der Ordnername darf nicht leer sein
files-folder-name-slash = Der Ordnername darf kein „/“ enthalten
files-name-empty = Der Name darf nicht leer sein
files-name-slash = Der Name darf kein „/“ enthalten
files-no-parent = Kein übergeordneter Ordner
files-name-exists = „{ $name }“ ist bereits vorhanden
files-destination-inspect-failed = „{ $path }“ kann nicht geprüft werden: { $error }
files-destination-names-exhausted = Zu viele Dateien namens „{ $name }“ in „{ $path }“. Wählen Sie einen anderen Namen oder Ordner.
files-source-no-name = Die Quelle hat keinen Dateinamen
files-menu-send-nearby = Per Nahversand senden
files-action-send-nearby-device = An { $device } senden
files-nearby-send-to-device = An { $device } senden
files-nearby-select-one = Wählen Sie genau eine Datei oder einen Ordner zum Senden aus.
files-nearby-loading-devices = Geräte in der Nähe werden gesucht …
files-nearby-no-devices = Kein Gerät in der Nähe ist online
files-nearby-choose-device = Gerät auswählen
files-nearby-queueing = Geschützter Nahversand wird vorbereitet …
files-nearby-accepted = Nahversand angenommen
files-nearby-declined = Nahversand abgelehnt
files-nearby-cancelled = Nahversand abgebrochen
files-nearby-retrying = Nahversand wird erneut versucht …
files-nearby-accept = Annehmen
files-nearby-decline = Ablehnen
files-nearby-cancel-transfer = Übertragung abbrechen
files-nearby-retry = Erneut versuchen
files-nearby-consent-detail = Es wird nichts gespeichert, bis Sie genau diesen Nahversand annehmen.
files-nearby-retry-detail = Der Nahversand kann erneut versucht oder abgebrochen werden.
files-nearby-offer-title = Nahversand von { $device }
files-nearby-offer-summary = Eingehend: { $name }
files-nearby-offer-size = Größe: { $size }
files-nearby-failed-title = Nahversand fehlgeschlagen
files-nearby-failed-device = Gerät: { $device }
files-nearby-choose-destination = Speicherort auswählen
files-nearby-no-destinations = Kein geteilter Ordner kann diesen Nahversand aufnehmen
files-nearby-destination-count = { $count ->
        [one] { $count } Ziel verfügbar
       *[other] { $count } Ziele verfügbar
    }
files-nearby-save-to-destination = In { $destination } speichern
files-nearby-save-and-remember = In { $destination } speichern und für diese Sitzung merken
files-share-not-available = Freigabe ist für dieses Objekt nicht verfügbar
files-name-invalid = Dieser Name ist ungültig

## Interrupted operations and failure details

files-move-source-left = Nach „{ $path }“ verschoben, aber die Quelle konnte nicht vollständig entfernt werden: { $error }
files-recovered-name = { $name } (wiederhergestellt)
files-recovered-unnamed = Wiederhergestelltes Objekt
files-leftovers-found = { $count ->
        [one] Ein unterbrochener Vorgang hat Daten in diesem Ordner hinterlassen
       *[other] Unterbrochene Vorgänge haben Daten in diesem Ordner hinterlassen ({ $count })
    }
files-leftovers-recover = Wiederherstellen
files-menu-recover-leftovers = Daten unterbrochener Vorgänge wiederherstellen
files-leftovers-recovered = { $placed ->
        [one] 1 Objekt
       *[other] { $placed } Objekte
    } wiederhergestellt, { $removed ->
        [one] 1 Rest
       *[other] { $removed } Reste
    } entfernt
files-leftovers-recover-failed = Nicht alles konnte wiederhergestellt werden: { $failures }
files-failures-details = Details
files-menu-show-failures = Fehlgeschlagenes anzeigen …
files-failures-title = Was fehlgeschlagen ist
files-failures-summary = { $count ->
        [one] 1 Objekt konnte nicht verarbeitet werden.
       *[other] { $count } Objekte konnten nicht verarbeitet werden.
    }
files-name-dot = Der Name darf nicht „.“ oder „..“ sein
files-name-nul = Der Name darf kein NUL-Zeichen enthalten

## Background operations and undo history
files-job-copying = { $count ->
        [one] 1 Objekt wird
       *[other] { $count } Objekte werden
    } nach { $destination } kopiert
files-job-moving = { $count ->
        [one] 1 Objekt wird
       *[other] { $count } Objekte werden
    } nach { $destination } verschoben
files-job-trashing = { $count ->
        [one] 1 Objekt wird
       *[other] { $count } Objekte werden
    } in den Papierkorb verschoben
files-job-restoring = { $count ->
        [one] 1 Objekt wird
       *[other] { $count } Objekte werden
    } wiederhergestellt
files-job-deleting = { $count ->
        [one] 1 Objekt wird
       *[other] { $count } Objekte werden
    } endgültig gelöscht
files-job-emptying-trash = Papierkorb wird geleert
files-job-extracting = { $name } wird entpackt
files-job-compressing = Komprimieren in { $name }
files-job-cancel = Abbrechen
files-job-waiting = Wartet auf einen anderen Vorgang auf demselben Datenträger
files-job-cancelling = Wird abgebrochen…
files-job-count = { $done } von { $total }
files-job-rate = { $rate }/s
files-job-seconds-left = { $seconds ->
        [one] noch 1 Sekunde
       *[other] noch { $seconds } Sekunden
    }
files-job-minutes-left = Noch etwa { $minutes ->
        [one] 1 Minute
       *[other] { $minutes } Minuten
    }
files-copy-cancelled = { $done } von { $total ->
        [one] 1 Objekt
       *[other] { $total } Objekten
    } kopiert; abgebrochen
files-move-cancelled = { $done } von { $total ->
        [one] 1 Objekt
       *[other] { $total } Objekten
    } verschoben; abgebrochen
files-trash-cancelled = { $done } von { $total ->
        [one] 1 Objekt
       *[other] { $total } Objekten
    } in den Papierkorb verschoben; abgebrochen
files-delete-cancelled = { $done } von { $total ->
        [one] 1 Objekt
       *[other] { $total } Objekten
    } gelöscht; abgebrochen
files-restore-cancelled = { $done } von { $total ->
        [one] 1 Objekt
       *[other] { $total } Objekten
    } wiederhergestellt; abgebrochen
files-extract-cancelled = Entpacken abgebrochen; nichts wurde entpackt
files-compress-cancelled = Komprimieren abgebrochen; es wurde kein Archiv erstellt
files-close-running-title = Es laufen noch Vorgänge
files-close-running-summary = Schließen bricht sie ab. Bereits fertige Objekte bleiben, wo sie sind.
files-close-running-confirm = Vorgänge abbrechen und schließen
files-menu-undo = Rückgängig: { $operation }
files-menu-redo = Wiederholen: { $operation }
files-op-rename = Umbenennen
files-op-move = Verschieben
files-op-copy = Kopieren
files-op-new-folder = Neuer Ordner
files-op-new-file = Neue Datei
files-op-extract = Entpacken
files-op-compress = Komprimieren
files-op-trash = In den Papierkorb verschieben
files-op-add-favourite = Zu Favoriten hinzufügen
files-op-remove-favourite = Aus Favoriten entfernen
files-undone = Rückgängig gemacht: { $operation }
files-redone = Wiederholt: { $operation }
files-nothing-to-undo = Nichts rückgängig zu machen
files-nothing-to-redo = Nichts zu wiederholen
files-undo-changed = { $operation } kann nicht rückgängig gemacht werden: „{ $name }“ wurde seitdem geändert
files-undo-failed = { $operation } konnte nicht rückgängig gemacht werden: { $error }
files-redo-failed = { $operation } konnte nicht wiederholt werden: { $error }
files-undo-busy = Warten Sie, bis die laufenden Vorgänge beendet sind
files-drop-not-local = Nur Dateien auf diesem Computer können hier abgelegt werden

## Open With
files-menu-open-with = Öffnen mit
files-open-with-loading = Wird geladen…
files-open-with-none = Keine Anwendungen gefunden
files-open-with-default = { $app } (Standard)
files-open-with-set-default = Als Standard festlegen
files-open-with-failed = „{ $name }“ konnte nicht geöffnet werden: { $error }
files-open-with-default-set = { $app } öffnet jetzt Dateien vom Typ { $type }
files-open-with-default-failed = Die Standardanwendung konnte nicht geändert werden: { $error }
files-open-with-other = Andere Anwendung …
files-open-with-other-title = „{ $name }“ öffnen mit
files-open-with-other-summary = Alle Anwendungen auf diesem Computer
files-open-with-other-open = Öffnen

## Remote file accounts

files-place-remote = Online-Speicher
files-remote-open-after-download = Laden Sie diese Datei herunter, um sie zu öffnen
files-remote-local-commands = Für Objekte im Online-Speicher gelten dessen eigene Dateiaktionen
files-remote-menu-download = In diesen Ordner herunterladen
files-remote-menu-delete = Auf dem Server löschen
files-remote-delete-title = „{ $name }“ auf dem Server löschen?
files-remote-delete-summary = Das Objekt wird sofort auf dem Server gelöscht; es kommt nicht in einen Papierkorb.
files-remote-delete-confirm = Löschen
files-remote-one-item = Objekte auf dem Server werden einzeln geändert

## Nearby Send status and what waits
files-nearby-queued-securely = Nahversand geschützt eingereiht
files-nearby-unexpected = Der Nahversand hat unerwartet geantwortet
files-nearby-unavailable = Nahversand nicht verfügbar: { $error }
files-nearby-message = Nahversand: { $status }
files-nearby-status-queued = { $name } für { $device } eingereiht
files-nearby-status-sending = { $name } wird gesendet · { $percent } %
files-nearby-status-failed = Nahversand fehlgeschlagen: { $name } · erneuter Versuch möglich
files-nearby-status-cancelled = Nahversand abgebrochen: { $name }
files-nearby-status-completed = Nahversand abgeschlossen: { $name }
files-nearby-waiting-menu = Nahversand: { $count ->
        [one] 1 Vorgang wartet
       *[other] { $count } Vorgänge warten
    }
files-nearby-waiting-offer = { $name } von { $device }
files-nearby-waiting-failed = { $name } an { $device } fehlgeschlagen
files-nearby-show = Anzeigen
files-nearby-no-longer-waiting = Dieser Nahversand wartet nicht mehr auf eine Antwort

## Plain texts of refusals and states, as the window shows them
files-plain-operation-running = ein anderer Dateivorgang läuft noch
files-plain-app-not-installed = die Anwendung ist nicht mehr installiert
files-plain-search-stale = Die gemeinsame Suche muss neu geladen werden, um fortzufahren.
files-plain-entry-not-visible = das Objekt wird nicht mehr angezeigt
files-plain-remote-running = ein Vorgang im Online-Speicher läuft bereits
files-plain-remote-no-account = es ist kein Online-Speicher-Konto angegeben
files-plain-remote-account-gone = das Online-Speicher-Konto ist nicht mehr verfügbar
files-plain-remote-account-disabled = das Online-Speicher-Konto ist deaktiviert
files-plain-remote-invalid-operation = ungültiger Vorgang im Online-Speicher
files-plain-remote-file-gone = die Datei ist auf dem Server nicht mehr verfügbar
files-remote-error-account-unavailable = Dieses Online-Speicher-Konto ist nicht verfügbar
files-remote-error-sign-in = Melden Sie sich in den Einstellungen erneut an, bevor Sie Dateien auf dem Server öffnen
files-remote-error-offline = Der Online-Speicher ist ohne Netzwerkverbindung nicht erreichbar
files-remote-error-attention = Dieses Online-Speicher-Konto braucht Ihre Aufmerksamkeit in den Einstellungen
files-remote-error-redirected = Der Server hat an eine andere Adresse weitergeleitet; die Zugangsdaten wurden nicht gesendet
files-remote-error-invalid = Der Server hat eine ungültige Antwort gegeben
files-remote-error-too-large = Die Antwort des Servers ist größer, als sicher verarbeitet werden kann
files-remote-error-changed = Die Datei auf dem Server hat sich geändert, bevor der Vorgang abgeschlossen war
files-remote-error-failed = Der Vorgang auf dem Server ist fehlgeschlagen
files-remote-state-disabled = Deaktiviert
files-remote-state-never-contacted = Noch nicht geprüft
files-remote-state-connecting = Verbindung wird hergestellt
files-remote-state-ready = Bereit
files-remote-state-offline = Offline
files-remote-state-sign-in = Anmeldung erforderlich
files-remote-state-attention = Braucht Aufmerksamkeit
files-remote-state-long-disabled = Dieses Konto ist in den Einstellungen deaktiviert
files-remote-state-long-never-contacted = Das Konto wurde noch nicht geprüft
files-remote-state-long-connecting = Die Verbindung zu diesem Konto wird hergestellt
files-remote-state-long-ready = Das Online-Speicher-Konto ist bereit
files-remote-state-long-offline = Dieses Konto wartet auf eine Netzwerkverbindung
files-remote-state-long-sign-in = Melden Sie sich in den Einstellungen erneut an, bevor Sie Dateien öffnen
files-remote-state-long-attention = Dieses Konto braucht Ihre Aufmerksamkeit in den Einstellungen
files-plain-nearby-device-gone = das Gerät in der Nähe ist nicht mehr verfügbar
files-plain-nearby-transfer-gone = der Nahversand ist nicht mehr verfügbar
files-plain-nearby-not-waiting = der Nahversand wartet nicht mehr auf eine Entscheidung
files-plain-nearby-destination-gone = der Speicherort ist nicht mehr verfügbar
files-plain-nearby-no-room = am Speicherort ist nicht genug Platz für diesen Nahversand
files-plain-nearby-not-retryable = der Nahversand kann nicht erneut versucht werden
files-plain-nearby-not-cancellable = der Nahversand kann nicht abgebrochen werden
files-plain-nearby-nothing-to-show = der Nahversand wartet nicht mehr auf eine Antwort

## Command line

files-cli-usage = Aufruf:
files-cli-arg-option = OPTION
files-cli-arg-folder = ORDNER
files-cli-arg-scene = SZENE
files-cli-arg-file = DATEI
files-cli-arg-size = BxH
files-cli-summary = Dateien, die Dateiverwaltung des Kavo-Desktops. Öffnet { $folder } (einen Pfad oder eine file://-URI), sonst den persönlichen Ordner; läuft Dateien schon, zeigt sein Fenster stattdessen { $folder }.
files-cli-options = Optionen:
files-cli-option-new-window = ein eigenes Fenster öffnen, auch wenn Dateien schon läuft
files-cli-option-open-share-stdin = einen Freigabelink von der Standardeingabe lesen und die empfangene Datei öffnen
files-cli-option-shot = { $scene } als PNG-Datei darstellen, ohne ein Fenster zu öffnen, dann beenden
files-cli-option-shot-out = wohin --shot das Bild schreibt (Vorgabe: { $scene }.png)
files-cli-option-size = die Größe des Bildes in Pixeln (Vorgabe: 1200x720)
files-cli-option-path = der Ordner, den eine Szene statt des persönlichen Ordners zeigt
files-cli-option-help = diese Hilfe zeigen und beenden
files-cli-option-version = die Version zeigen und beenden
files-cli-scenes = Szenen: { $scenes }
files-cli-environment = Umgebung:
files-cli-env-home = der persönliche Ordner: Startordner und Wurzeln der Arbeitsbereiche
files-cli-env-workspace-roots = durch Doppelpunkte getrennte Wurzelordner der Arbeitsbereiche
files-cli-env-trusted-identities = das Verzeichnis vertrauenswürdiger Identitäten der Personen, mit denen geteilt wird
files-cli-env-locale = die Sprache von Texten, Zahlen und Daten; sonst LC_ALL, LC_MESSAGES, LANG
files-cli-env-automation-socket = der Pfad des Automatisierungs-Sockets; leer: kein Socket
files-cli-env-ca-file = eine PEM-Datei mit Zertifizierungsstellen, denen HTTPS neben denen des Systems vertraut
files-cli-env-log-level = der Filter der Diagnosemeldungen: debug, info, warn oder error
files-cli-env-xdg = die Ordner für Einstellungen, Daten und Zustand
files-cli-env-session-bus = der Sitzungsbus: Geheimnisse der Online-Speicher-Konten, Anfragen an die Dateiverwaltung
files-cli-env-qt-platform = offscreen: ohne Bildschirm laufen
files-cli-exit-status = Rückgabewert:
files-cli-exit-ok = das Fenster wurde geschlossen, die Szene geschrieben oder die Anfrage vom laufenden Fenster übernommen
files-cli-exit-failed = Dateien konnte nicht starten oder die Szene nicht darstellen
files-cli-exit-usage = die Befehlszeile ist falsch
files-cli-try-help = Mehr dazu mit „{ $command }“.
files-cli-unknown-option = unbekannte Option { $option }
files-cli-missing-value = die Option { $option } braucht einen Wert
files-cli-unexpected-value = die Option { $option } nimmt keinen Wert
files-cli-invalid-value = ungültiger Wert für die Option { $option }

## Remote file accounts: results, details and actions
files-remote-running = Vorgang im Online-Speicher läuft …
files-remote-created-folder = Ordner auf dem Server erstellt
files-remote-renamed = Datei auf dem Server umbenannt
files-remote-deleted = Datei auf dem Server gelöscht
files-remote-downloaded = Heruntergeladen nach { $path }
files-remote-account-title = Details des Online-Speicher-Kontos
files-remote-account-status = Status: { $status }
files-remote-sign-in-help = Öffnen Sie Einstellungen → Externe Konten und wählen Sie „Erneut anmelden“. Die Zugangsdaten bleiben im Schlüsselbund des Systems und werden dieser App nie gezeigt.
files-remote-action-details = Verbindungsdetails anzeigen
files-remote-action-create-folder = Ordner auf dem Server erstellen
files-remote-action-folder-name = Ordnername
files-remote-action-browse = Dateien auf dem Server anzeigen
files-remote-action-reauthenticate = So melden Sie sich erneut an
files-remote-action-download = In diesen Ordner herunterladen
files-remote-action-rename = Umbenennen
files-remote-action-new-name = Neuer Name
files-remote-action-delete = Auf dem Server löschen

## Sharing links
files-share-link-heading = Link teilen

## Version history panel
files-history-close = Schließen
files-history-outcome-applied = Die Version wurde als neue Version wiederhergestellt
files-history-outcome-unchanged = Die Datei hat bereits diesen Inhalt; nichts wurde geändert
files-history-outcome-recovery-pending = Eine frühere Wiederherstellung wird noch abgeschlossen; versuchen Sie es gleich erneut
files-history-outcome-review-required = Der Verlauf hat sich seit der Anzeige geändert; prüfen Sie ihn erneut
files-history-outcome-not-visible = Die Datei ist hier nicht mehr sichtbar
files-history-outcome-read-only = Die Datei kann hier nicht geändert werden
files-history-outcome-pending-writes = Änderungen an der Datei werden noch geschrieben; versuchen Sie es gleich erneut
files-history-outcome-unsupported-owner = Das Dateisystem kann Inhalte dieses Eigentümers nicht geprüft wiederherstellen
files-history-outcome-unavailable = Versionen können gerade nicht wiederhergestellt werden
files-history-outcome-invalid-request = Die Wiederherstellung wurde als ungültig abgelehnt
files-history-outcome-still-applying = Die Wiederherstellung wird noch ausgeführt
files-history-preview-unavailable = Früherer Inhalt nicht verfügbar: { $error }
files-history-preview-empty = Leerer aufgezeichneter Inhalt
files-history-preview-unsupported = Für dieses Medienformat gibt es keine Vorschau früherer Versionen
files-history-preview-no-reference = Zu dieser Version ist kein Inhalt aufgezeichnet
files-history-read-stale = der Verlauf hat sich beim Lesen geändert
files-history-read-not-visible = die Datei ist hier nicht sichtbar
files-history-read-missing-version = diese Version ist nicht mehr aufgezeichnet
files-history-read-invalid = die Plattform hat das Lesen abgelehnt
files-history-read-unavailable = der Verlauf ist nicht verfügbar
files-history-read-too-large = der Inhalt ist größer als 48 KiB
files-history-read-no-content = für diese Version ist kein Inhalt aufgezeichnet

## Undoing a restore
files-history-undo-restore = Rückgängig: Wiederherstellen
files-history-outcome-undone = Die Wiederherstellung wurde rückgängig gemacht

## Published actions and why they cannot run
files-action-one-time-link = Einmal-Freigabelink erstellen
files-action-up = Übergeordneter Ordner
files-action-back = Zurück
files-action-forward = Vorwärts
files-action-open-terminal = Terminal hier öffnen
files-action-toggle-hidden = Verborgene Dateien ein- oder ausblenden
files-action-list = Listenansicht verwenden
files-action-grid = Rasteransicht verwenden
files-action-sort-name = Nach Name sortieren
files-action-sort-size = Nach Größe sortieren
files-action-sort-type = Nach Typ sortieren
files-action-sort-modified = Nach Änderungsdatum sortieren
files-action-sort-ascending = Aufsteigend sortieren
files-action-sort-descending = Absteigend sortieren
files-action-sort-numbers = Zahlen in Namen nach Wert sortieren
files-action-zoom-in = Objekte größer anzeigen
files-action-zoom-out = Objekte kleiner anzeigen
files-action-shortcuts = Tastenkürzel
files-action-add-favourite = Zu Favoriten hinzufügen
files-action-remove-favourite = Aus Favoriten entfernen
files-action-new-folder = Neuer Ordner
files-action-paste = Einfügen
files-reason-no-favourite = Der aktuelle Ort kann kein Favorit sein
files-reason-no-new-folder = Der aktuelle Ort kann keinen neuen Ordner aufnehmen
files-reason-clipboard-empty = Kopieren oder schneiden Sie zuerst Dateien aus
files-action-refresh = Ordner neu laden
files-reason-folder-missing = Der aktuelle Ordner existiert nicht mehr
files-reason-no-new-file = Der aktuelle Ort kann keine neue Datei aufnehmen

## Quick preview
files-preview-description = Schnellvorschau
files-preview-loading = Wird geladen …
files-preview-hint = Leertaste oder Escape schließt  ·  die Pfeiltasten zeigen das vorige oder nächste Objekt
files-preview-picture-facts = { $width } × { $height } Pixel  ·  { $size }
files-preview-page = Seite { $page } von { $pages }  ·  Bild auf und Bild ab blättern um
files-preview-text-cut = Nur der Anfang dieser Datei wird gezeigt.
files-preview-text-content = Text der Datei
files-preview-folder-count = { $count } { $count ->
        [one] Objekt
       *[other] Objekte
    }, { $size }
files-preview-folder-counting = Wird gezählt: { $count } { $count ->
        [one] Objekt
       *[other] Objekte
    }, bisher { $size }
files-preview-type = Typ: { $type }
files-preview-size = Größe: { $size }
files-preview-modified = Geändert: { $date }
files-preview-open-with = Öffnen mit …
files-preview-failed = Diese Datei kann nicht angezeigt werden: { $error }
files-preview-gone = Dieses Objekt existiert nicht mehr.

## Tabs
files-a11y-tabs = Tabs
files-tab-close = Tab schließen
files-tab-new = Neuer Tab
