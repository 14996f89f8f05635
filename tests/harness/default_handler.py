"""Stands in for the desktop's web browser, mail and phone apps: a profile's default handler
for their links, which records what it is asked to open."""


class DefaultHandler:
    """The profile's default handler for web, mail and phone links: records what it opens, and
    any ENCHANT_CONFIG_DIR it was started with (the app's own spelling folder must not leak)."""

    SCHEMES = ("http", "https", "mailto", "tel")

    def __init__(self, profile):
        self.log = profile.root / "opened.txt"
        self.env_log = profile.root / "opened-env.txt"
        script = profile.root / "open-recorder.sh"
        script.write_text('#!/bin/sh\n[ -z "${ENCHANT_CONFIG_DIR+x}" ] || '
                          f'printf "%s\\n" "$ENCHANT_CONFIG_DIR" >> "{self.env_log}"\n'
                          f'printf "%s\\n" "$1" >> "{self.log}"\n')
        script.chmod(0o755)
        apps = profile.data_home / "applications"
        apps.mkdir(parents=True, exist_ok=True)
        mimes = ";".join(f"x-scheme-handler/{s}" for s in self.SCHEMES)
        (apps / "open-recorder.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=recorder\n"
            f"Exec={script} %u\nMimeType={mimes};\nNoDisplay=true\n")
        profile.config_home.mkdir(parents=True, exist_ok=True)
        defaults = "".join(f"x-scheme-handler/{s}=open-recorder.desktop\n" for s in self.SCHEMES)
        (profile.config_home / "mimeapps.list").write_text("[Default Applications]\n" + defaults)

    def opened(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def enchant_dirs(self):
        return self.env_log.read_text().splitlines() if self.env_log.exists() else []
