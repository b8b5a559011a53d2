// Settings fixed when the bundle is built (korvane.build.json at the repository root).

declare const __KORVANE_BUILD__: {
  version: string;
  updateManifestUrl: string;
  marketGatewayBaseUrl: string;
};

export const buildConfig = Object.freeze({ ...__KORVANE_BUILD__ });

/** The program's version, the one in package.json. */
export const appVersion: string = buildConfig.version;
